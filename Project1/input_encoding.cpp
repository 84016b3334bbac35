#include "Project1/input_encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tabelko {

namespace {

constexpr size_t kBomSize = kUtf8Bom.size();
constexpr unsigned char kInputEnd = 0x1A;
/// Room before each chunk for the unfinished sequence carried over from the
/// one before: at most three bytes of a four-byte character.
constexpr size_t kCarryRoom = 4;

enum class Step { Going, NotUtf8, InputEnd };

/// The bytes of the sequence that |lead| starts, 0 when no sequence starts so.
size_t SequenceLength(unsigned lead) {
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return lead <= 0xF4 ? 4 : 0;
}

/// The sequence of |length| bytes at |s| is well formed: no overlong form,
/// no surrogate, nothing above U+10FFFF.
bool WellFormed(const unsigned char* s, size_t length) {
  unsigned low = 0x80, high = 0xBF;
  switch (s[0]) {
    case 0xE0: low = 0xA0; break;
    case 0xED: high = 0x9F; break;
    case 0xF0: low = 0x90; break;
    case 0xF4: high = 0x8F; break;
    default: break;
  }
  if (s[1] < low || s[1] > high) return false;
  for (size_t k = 2; k < length; ++k) {
    if ((s[k] & 0xC0) != 0x80) return false;
  }
  return true;
}

/// True when none of the eight bytes at |s| is above 0x7F or is the end mark.
bool PlainWord(const unsigned char* s) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  uint64_t w;
  std::memcpy(&w, s, sizeof w);
  uint64_t end_marks = w ^ (kOnes * kInputEnd);
  return ((w | ((end_marks - kOnes) & ~end_marks)) & kHigh) == 0;
}

/// Steps |i| over whole characters of [s, s + n); stops before a sequence
/// that the bytes at hand do not finish.
Step StepUtf8(const unsigned char* s, size_t n, size_t& i, bool& non_ascii) {
  while (i < n) {
    if (i + 8 <= n && PlainWord(s + i)) {
      i += 8;
      continue;
    }
    unsigned c = s[i];
    if (c < 0x80) {
      if (c == kInputEnd) return Step::InputEnd;
      ++i;
      continue;
    }
    non_ascii = true;
    size_t length = SequenceLength(c);
    if (length == 0) return Step::NotUtf8;
    if (i + length > n) break;
    if (!WellFormed(s + i, length)) return Step::NotUtf8;
    i += length;
  }
  return Step::Going;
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

/// Whether the bytes from |head| on, |head_size| of them already read into
/// |room|, are valid UTF-8 with a byte above 0x7F up to the input's end.
bool RestIsUtf8(ReadableFile& file, std::vector<unsigned char>& room, size_t head_size) {
  unsigned char* chunk = room.data() + kCarryRoom;
  const size_t chunk_size = room.size() - kCarryRoom;
  bool non_ascii = false;
  size_t carried = 0;
  for (size_t n = head_size; n > 0; n = ReadFull(file, chunk, chunk_size)) {
    unsigned char* start = chunk - carried;
    size_t i = 0;
    Step step = StepUtf8(start, carried + n, i, non_ascii);
    if (step == Step::NotUtf8) return false;
    if (step == Step::InputEnd) return non_ascii;
    carried = carried + n - i;
    std::memmove(chunk - carried, start + i, carried);
  }
  return carried == 0 && non_ascii;
}

}  // namespace

InputEncoding DetectInputEncoding(ReadableFile& file, size_t chunk) {
  std::vector<unsigned char> room(kCarryRoom + std::max(chunk, kBomSize));
  unsigned char* head = room.data() + kCarryRoom;
  size_t n = ReadFull(file, head, room.size() - kCarryRoom);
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
