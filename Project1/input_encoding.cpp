#include "Project1/input_encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tabelko {

namespace {

constexpr size_t kBomSize = kUtf8Bom.size();

// The scan checks sixteen bytes at a time in the compilers' portable vector
// types (SSE2 on x86-64).
constexpr size_t kBlock = 16;
using Block = unsigned char __attribute__((vector_size(kBlock)));
/// What comparing blocks gives: -1 in each lane where it holds, else 0.
using Lanes = signed char __attribute__((vector_size(kBlock)));

Block LoadBlock(const unsigned char* p) {
  Block b;
  std::memcpy(&b, p, kBlock);
  return b;
}

bool AnyLane(Lanes lanes) {
  uint64_t half[2];
  std::memcpy(half, &lanes, kBlock);
  return (half[0] | half[1]) != 0;
}

/// Room before each chunk: the unchecked tail of the one before (less than a
/// block) and the three checked bytes before that tail.
constexpr size_t kContext = 3;
constexpr size_t kRoom = 32;

/// Lanes holding a byte that limits its follower more narrowly (E0, ED, F0,
/// F4) or that starts no sequence (C0, C1, F5 and above).  Japanese text
/// hardly ever has one, so blocks are tested for them only when a chunk
/// does.
Lanes RareBytes(Block v) {
  return (v == 0xE0) | (v == 0xED) | (v >= 0xF0) | ((v & 0xFE) == 0xC0);
}

/// Lanes of |v| that a rare byte before (|p1|) or in it makes invalid.
Lanes RareErrors(Block v, Block p1) {
  return ((p1 == 0xE0) & (v < 0xA0)) | ((p1 == 0xED) & (v > 0x9F)) | ((p1 == 0xF0) & (v < 0x90)) |
         ((p1 == 0xF4) & (v > 0x8F)) | (v > 0xF4) | ((v & 0xFE) == 0xC0);
}

/// Lanes of the block |v| at |p| where a continuation byte stands without
/// a lead byte before it within its sequence's length, or is missing.
Lanes StructureErrors(Block v, const unsigned char* p) {
  Block p1 = LoadBlock(p - 1), p2 = LoadBlock(p - 2), p3 = LoadBlock(p - 3);
  Lanes continuation = (v & 0xC0) == 0x80;
  Lanes wanted = ((p1 & 0xC0) == 0xC0) | ((p2 & 0xE0) == 0xE0) | ((p3 & 0xF0) == 0xF0);
  return continuation ^ wanted;
}

/// Checks the whole blocks of [p, p + n), n a multiple of kBlock, with the
/// kContext bytes before |p| readable; |high| gathers every byte seen.  A
/// block at a time, so that a long input costs little more than reading it.
bool BlocksAreUtf8(const unsigned char* p, size_t n, Block& high) {
  Lanes errors{}, rare{};
  for (size_t i = 0; i < n; i += kBlock) {
    Block v = LoadBlock(p + i);
    errors |= StructureErrors(v, p + i);
    rare |= RareBytes(v);
    high |= v;
  }
  const unsigned before = p[-1];
  if (AnyLane(rare) || before == 0xE0 || before == 0xED || before >= 0xF0) {
    for (size_t i = 0; i < n; i += kBlock) errors |= RareErrors(LoadBlock(p + i), LoadBlock(p + i - 1));
  }
  return !AnyLane(errors);
}

/// Reads until |size| bytes are in or the file ends; the count read.
size_t ReadFull(ReadableFile& file, unsigned char* buffer, size_t size) {
  size_t total = 0;
  while (total < size) {
    size_t n = file.Read(reinterpret_cast<char*>(buffer) + total, size - total);
    if (n == 0) break;
    total += n;
  }
  return total;
}

/// Counts the bytes since the last line end, a chunk at a time: once they
/// pass the longest line, the run ends there and what follows is no input.
class LineLength {
 public:
  explicit LineLength(const ScanLimits& limits) : limits_(limits) {}
  /// False when the line grows past the longest with |chunk|.  A chunk
  /// with a line end starts the count afresh: a bound, not the exact length.
  bool Take(const unsigned char* chunk, size_t n) {
    bool line_end = std::memchr(chunk, '\r', n) || (limits_.lone_lf_ends_line && std::memchr(chunk, '\n', n));
    length_ = line_end ? 0 : length_ + n;
    return length_ <= limits_.max_line;
  }

 private:
  const ScanLimits& limits_;
  size_t length_ = 0;
};

/// Whether the bytes from the start of |room|'s chunk, |head_size| of them
/// already read, are valid UTF-8 with a byte above 0x7F up to the input's
/// end.  The chunk is followed by a block of spare room.
bool RestIsUtf8(ReadableFile& file, std::vector<unsigned char>& room, size_t head_size, const ScanLimits& limits) {
  unsigned char* chunk = room.data() + kRoom;
  const size_t chunk_size = room.size() - kRoom - kBlock;
  Block high{};
  LineLength line(limits);
  size_t carried = 0;  // bytes before |chunk| not checked yet
  bool ended = false;
  for (size_t n = head_size; n > 0 && !ended; n = ReadFull(file, chunk, chunk_size)) {
    if (auto* end = static_cast<unsigned char*>(std::memchr(chunk, kInputEnd, n))) {
      n = static_cast<size_t>(end - chunk);
      ended = true;
    }
    if (!line.Take(chunk, n)) break;
    unsigned char* start = chunk - carried;
    size_t whole = (carried + n) / kBlock * kBlock;
    if (!BlocksAreUtf8(start, whole, high)) return false;
    carried = carried + n - whole;
    std::memmove(chunk - carried - kContext, start + whole - kContext, carried + kContext);
  }
  // The last bytes, padded with NULs: a sequence cut short there fails.
  std::memset(chunk, 0, kBlock);
  if (!BlocksAreUtf8(chunk - carried, kBlock, high)) return false;
  return AnyLane(reinterpret_cast<Lanes>(high) < 0);
}

}  // namespace

InputEncoding DetectInputEncoding(ReadableFile& file, const ScanLimits& limits) {
  // Zeros before the first byte: no sequence is open there.
  std::vector<unsigned char> room(kRoom + std::max(limits.chunk, kBomSize) + kBlock);
  unsigned char* head = room.data() + kRoom;
  size_t n = ReadFull(file, head, room.size() - kRoom - kBlock);
  InputEncoding found;
  found.bom = n >= kBomSize && std::memcmp(head, kUtf8Bom.data(), kBomSize) == 0;
  found.utf8 = found.bom || RestIsUtf8(file, room, n, limits);
  file.Rewind();
  if (found.bom) ReadFull(file, head, kBomSize);
  return found;
}

const TextCodec& InputCodecFor(const Platform& os, const InputEncoding& encoding) {
  static const Utf8Codec utf8;
  return encoding.utf8 ? static_cast<const TextCodec&>(utf8) : os.LegacyInputCodec();
}

}  // namespace tabelko
