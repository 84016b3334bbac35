// The block check, for each width in the compilers' portable vector types.
// Included only by the files that define a width's check: each compiles it
// with its own instruction set, so it has internal linkage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Project1/base/utf8_blocks.h"

namespace tabelko {
namespace {

/// |Block| holds W unsigned chars; |Lanes| is what comparing blocks gives:
/// -1 in each lane where it holds, else 0.
template <typename Block, typename Lanes>
struct Utf8Lanes {
  static constexpr size_t W = sizeof(Block);

  static Block Load(const unsigned char* p) {
    Block b;
    std::memcpy(&b, p, W);
    return b;
  }

  static bool Any(Lanes lanes) {
    uint64_t part[W / 8];
    std::memcpy(part, &lanes, W);
    uint64_t any = 0;
    for (uint64_t x : part) any |= x;
    return any != 0;
  }

  /// Lanes holding a byte that limits its follower more narrowly (E0, ED,
  /// F0, F4) or that starts no sequence (C0, C1, F5 and above).  Japanese
  /// text hardly ever has one, so blocks are tested for them only when a
  /// stretch does.
  static Lanes RareBytes(Block v) { return (v == 0xE0) | (v == 0xED) | (v >= 0xF0) | ((v & 0xFE) == 0xC0); }

  /// Lanes of |v| that a rare byte before (|p1|) or in it makes invalid.
  static Lanes RareErrors(Block v, Block p1) {
    return ((p1 == 0xE0) & (v < 0xA0)) | ((p1 == 0xED) & (v > 0x9F)) | ((p1 == 0xF0) & (v < 0x90)) |
           ((p1 == 0xF4) & (v > 0x8F)) | (v > 0xF4) | ((v & 0xFE) == 0xC0);
  }

  /// Lanes of the block |v| at |p| where a continuation byte stands without
  /// a lead byte before it within its sequence's length, or is missing.
  static Lanes StructureErrors(Block v, const unsigned char* p) {
    Block p1 = Load(p - 1), p2 = Load(p - 2), p3 = Load(p - 3);
    Lanes continuation = (v & 0xC0) == 0x80;
    Lanes wanted = ((p1 & 0xC0) == 0xC0) | ((p2 & 0xE0) == 0xE0) | ((p3 & 0xF0) == 0xF0);
    return continuation ^ wanted;
  }

  /// A block at a time, so that a long input costs little more than reading it.
  static bool Check(const unsigned char* p, size_t n, bool& high) {
    Lanes errors{}, rare{};
    Block seen{};
    for (size_t i = 0; i < n; i += W) {
      Block v = Load(p + i);
      errors |= StructureErrors(v, p + i);
      rare |= RareBytes(v);
      seen |= v;
    }
    const unsigned before = p[-1];
    if (Any(rare) || before == 0xE0 || before == 0xED || before >= 0xF0) {
      for (size_t i = 0; i < n; i += W) errors |= RareErrors(Load(p + i), Load(p + i - 1));
    }
    high = high || Any(reinterpret_cast<Lanes>(seen) < 0);
    return !Any(errors);
  }
};

/// The vector types of each width (GCC takes no vector size from a template
/// parameter).
template <size_t W>
struct VectorsOf;
template <>
struct VectorsOf<16> {
  using Block = unsigned char __attribute__((vector_size(16)));
  using Lanes = signed char __attribute__((vector_size(16)));
};
template <>
struct VectorsOf<32> {
  using Block = unsigned char __attribute__((vector_size(32)));
  using Lanes = signed char __attribute__((vector_size(32)));
};

/// The check of the blocks of width W; see Utf8BlockCheck.
template <size_t W>
bool CheckUtf8Blocks(const unsigned char* p, size_t n, bool& high) {
  static_assert(kUtf8Block % W == 0);
  return Utf8Lanes<typename VectorsOf<W>::Block, typename VectorsOf<W>::Lanes>::Check(p, n, high);
}

}  // namespace
}  // namespace tabelko
