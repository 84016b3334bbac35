/*
 * Gathers appended bytes in a buffer and moves them to a scratch file once the next piece does not
 * fit. The file's bytes come first and the buffer's follow, so offset written_ is the seam that
 * ReadAt reads across. The first failure is kept in status_, and appends, flushes, reads and
 * clears then return it without touching the file.
 */
#include "files/spool.h"

#include "files/output_file.h"

namespace tabelko {

Spool::Spool(std::string folder, size_t buffer_bytes) : folder_(std::move(folder)), buffer_bytes_(buffer_bytes) {}

Spool::~Spool() {
  if (file_) std::fclose(file_);
}

Status Spool::Fail(Status failure) {
  // A later failure does not overwrite the first one.
  if (status_.ok()) status_ = std::move(failure);
  return status_;
}

Status Spool::Open() {
  Result<FILE*> file = OpenScratchFile(folder_);
  if (!file.ok()) file = OpenScratchFile(TempFolder());
  if (!file.ok()) return Fail(file.status());
  file_ = file.value();
  return {};
}

Status Spool::Append(std::string_view bytes) {
  if (!status_.ok()) return status_;
  if (buffer_.capacity() < buffer_bytes_) buffer_.reserve(buffer_bytes_);
  if (buffer_.size() + bytes.size() <= buffer_bytes_) {
    buffer_.append(bytes);
    return {};
  }
  if (Status flushed = Flush(); !flushed.ok()) return flushed;
  // What fills the buffer on its own goes straight to the file.
  if (bytes.size() >= buffer_bytes_) return WriteOut(bytes);
  buffer_.append(bytes);
  return {};
}

Status Spool::Flush() {
  if (!status_.ok()) return status_;
  if (buffer_.empty()) return {};
  Status written = WriteOut(buffer_);
  // Emptied after a failure too: status_ then refuses further use.
  buffer_.clear();
  return written;
}

Status Spool::WriteOut(std::string_view bytes) {
  if (!file_) {
    if (Status opened = Open(); !opened.ok()) return opened;
  }
  if (Status written = WriteAll(fd(), bytes); !written.ok()) return Fail(written);
  written_ += bytes.size();
  return {};
}

Status Spool::ReadAt(uint64_t offset, char* out, size_t n) {
  if (!status_.ok()) return status_;
  // What is still in the buffer is read from there.
  if (offset + n > written_) {
    const uint64_t in_file = offset < written_ ? written_ - offset : 0;
    // With written_ 16, offset 10 and n 10, in_file is 6 and from is 0: four bytes come from the
    // buffer, then six from the file.
    const uint64_t from = offset + in_file - written_;
    buffer_.copy(out + in_file, n - in_file, from);
    n = in_file;
  }
  if (n == 0) return {};
  Status read = ReadAll(fd(), offset, out, n);
  return read.ok() ? read : Fail(read);
}

Status Spool::Clear() {
  if (!status_.ok()) return status_;
  buffer_.clear();
  written_ = 0;
  if (file_) {
    if (Status emptied = EmptyFile(fd()); !emptied.ok()) return Fail(emptied);
  }
  return {};
}

}  // namespace tabelko
