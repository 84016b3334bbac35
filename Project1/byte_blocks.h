// Sixteen bytes at a time, in the compilers' portable vector types (SSE2 on
// x86-64): the scans over every input byte go through these.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tabelko {

inline constexpr size_t kBlock = 16;
using Block = unsigned char __attribute__((vector_size(kBlock)));
/// What comparing blocks gives: -1 in each lane where it holds, else 0.
using Lanes = signed char __attribute__((vector_size(kBlock)));

inline Block LoadBlock(const unsigned char* p) {
  Block b;
  std::memcpy(&b, p, kBlock);
  return b;
}

inline bool AnyLane(Lanes lanes) {
  uint64_t half[2];
  std::memcpy(half, &lanes, kBlock);
  return (half[0] | half[1]) != 0;
}

/// The first lane that is set; kBlock when none is.
inline size_t FirstLane(Lanes lanes) {
  uint64_t half[2];
  std::memcpy(half, &lanes, kBlock);
  for (size_t h = 0; h < 2; ++h) {
    if (half[h] == 0) continue;
    int bits = std::endian::native == std::endian::little ? std::countr_zero(half[h]) : std::countl_zero(half[h]);
    return h * 8 + static_cast<size_t>(bits) / 8;
  }
  return kBlock;
}

}  // namespace tabelko
