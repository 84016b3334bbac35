#include "Project1/base/input_encoding.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Project1/base/utf8_blocks.h"

namespace tabelko {

namespace {

constexpr size_t kBomSize = kUtf8Bom.size();

/// Room before each chunk: the unchecked tail of the one before (less than a
/// block) and the three checked bytes before that tail.
constexpr size_t kContext = 3;
constexpr size_t kBlock = kUtf8Block;
constexpr size_t kRoom = 2 * kBlock;
static_assert(kRoom >= kBlock - 1 + kContext);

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
bool RestIsUtf8(ReadableFile& file, unsigned char* room, size_t room_size, size_t head_size, const ScanLimits& limits) {
  unsigned char* chunk = room + kRoom;
  const size_t chunk_size = room_size - kRoom - kBlock;
  const Utf8BlockCheck blocks_are_utf8 = FastestUtf8BlockCheck();
  bool high = false;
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
    if (!blocks_are_utf8(start, whole, high)) return false;
    carried = carried + n - whole;
    std::memmove(chunk - carried - kContext, start + whole - kContext, carried + kContext);
  }
  // The last bytes, padded with NULs: a sequence cut short there fails.
  std::memset(chunk, 0, kBlock);
  return blocks_are_utf8(chunk - carried, kBlock, high) && high;
}

}  // namespace

InputEncoding DetectInputEncoding(ReadableFile& file, const ScanLimits& limits) {
  // Left unfilled: a small input's run touches only the pages it reads into.
  const size_t room_size = kRoom + std::max(limits.chunk, kBomSize) + kBlock;
  std::unique_ptr<unsigned char[]> room(new unsigned char[room_size]);
  // Zeros before the first byte: no sequence is open there.
  std::memset(room.get(), 0, kRoom);
  unsigned char* head = room.get() + kRoom;
  size_t n = ReadFull(file, head, room_size - kRoom - kBlock);
  InputEncoding found;
  found.bom = n >= kBomSize && std::memcmp(head, kUtf8Bom.data(), kBomSize) == 0;
  found.utf8 = found.bom || RestIsUtf8(file, room.get(), room_size, n, limits);
  file.Rewind();
  if (found.bom) ReadFull(file, head, kBomSize);
  return found;
}

const TextCodec& InputCodecFor(const Platform& os, const InputEncoding& encoding) {
  static const Utf8Codec utf8;
  return encoding.utf8 ? static_cast<const TextCodec&>(utf8) : os.LegacyInputCodec();
}

}  // namespace tabelko
