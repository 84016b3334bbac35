/*
 * Gathers small writes in one buffer and passes large ones straight to the file.
 */
#include "platform/buffered_file.h"

#include <cstring>
#include <utility>

namespace tabelko {

BufferedFile::BufferedFile(size_t size) : size_(size), buffer_(new char[size]) {}

void BufferedFile::Write(std::string_view bytes) {
  if (used_ + bytes.size() > size_) Flush();
  // Anything still buffered was flushed above, since the sum then exceeds size_, so the file keeps
  // the order of writes.
  if (bytes.size() >= size_) {
    WriteThrough(bytes);
    return;
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

std::span<char> BufferedFile::Room(size_t least) {
  if (size_ - used_ < least) Flush();
  return {buffer_.get() + used_, size_ - used_};
}

void BufferedFile::Flush() {
  size_t used = std::exchange(used_, 0);
  WriteThrough({buffer_.get(), used});
}

}  // namespace tabelko
