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

/// Lanes of |v| that break the rules of well-formed UTF-8 for the second
/// byte after E0, ED, F0 and F4, and lead bytes above F4.
Lanes RareErrors(Block v, Block p1) {
  return ((p1 == 0xE0) & (v < 0xA0)) | ((p1 == 0xED) & (v > 0x9F)) | ((p1 == 0xF0) & (v < 0x90)) |
         ((p1 == 0xF4) & (v > 0x8F)) | (v > 0xF4);
}

/// Lanes of the block at |p| that cannot be UTF-8, judged with the three
/// bytes before it: every continuation byte, and only those, follows a lead
/// byte within its sequence's length.  A block at a time, so that a long
/// input costs little more than reading it.
Lanes BlockErrors(const unsigned char* p) {
  Block v = LoadBlock(p), p1 = LoadBlock(p - 1), p2 = LoadBlock(p - 2), p3 = LoadBlock(p - 3);
  Lanes continuation = (v & 0xC0) == 0x80;
  Lanes wanted = ((p1 & 0xC0) == 0xC0) | ((p2 & 0xE0) == 0xE0) | ((p3 & 0xF0) == 0xF0);
  Lanes errors = (continuation ^ wanted) | ((v & 0xFE) == 0xC0);
  // Japanese text hardly ever meets these, so their full test is skipped.
  Lanes rare = (p1 == 0xE0) | (p1 == 0xED) | ((p1 & 0xF0) == 0xF0) | ((v & 0xF0) == 0xF0);
  if (AnyLane(rare)) errors |= RareErrors(v, p1);
  return errors;
}

/// Checks the whole blocks of [p, p + n), n a multiple of kBlock, with the
/// kContext bytes before |p| readable; |high| gathers every byte seen.
bool BlocksAreUtf8(const unsigned char* p, size_t n, Block& high) {
  Lanes errors{};
  for (size_t i = 0; i < n; i += kBlock) {
    errors |= BlockErrors(p + i);
    high |= LoadBlock(p + i);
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

/// Whether the bytes from the start of |room|'s chunk, |head_size| of them
/// already read, are valid UTF-8 with a byte above 0x7F up to the input's
/// end.  The chunk is followed by a block of spare room.
bool RestIsUtf8(ReadableFile& file, std::vector<unsigned char>& room, size_t head_size) {
  unsigned char* chunk = room.data() + kRoom;
  const size_t chunk_size = room.size() - kRoom - kBlock;
  Block high{};
  size_t carried = 0;  // bytes before |chunk| not checked yet
  bool ended = false;
  for (size_t n = head_size; n > 0 && !ended; n = ReadFull(file, chunk, chunk_size)) {
    if (auto* end = static_cast<unsigned char*>(std::memchr(chunk, kInputEnd, n))) {
      n = static_cast<size_t>(end - chunk);
      ended = true;
    }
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

InputEncoding DetectInputEncoding(ReadableFile& file, size_t chunk) {
  // Zeros before the first byte: no sequence is open there.
  std::vector<unsigned char> room(kRoom + std::max(chunk, kBomSize) + kBlock);
  unsigned char* head = room.data() + kRoom;
  size_t n = ReadFull(file, head, room.size() - kRoom - kBlock);
  InputEncoding found;
  found.bom = n >= kBomSize && std::memcmp(head, kUtf8Bom.data(), kBomSize) == 0;
  found.utf8 = found.bom || RestIsUtf8(file, room, n);
  file.Rewind();
  if (found.bom) ReadFull(file, head, kBomSize);
  return found;
}

const TextCodec& InputCodecFor(const Platform& os, const InputEncoding& encoding) {
  static const Utf8Codec utf8;
  return encoding.utf8 ? static_cast<const TextCodec&>(utf8) : os.LegacyInputCodec();
}

}  // namespace tabelko
