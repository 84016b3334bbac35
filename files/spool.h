// Bytes that must wait on the disk rather than in memory: a document's text
// until its blocks are final, the compressed part until the package is put
// together.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace tabelko {

/// An unnamed scratch file (nothing of it is ever left on the disk, however
/// the process ends), made in |folder| at the first write, else in the
/// temporary folder: appended through a buffer, read back at any offset,
/// emptied for reuse.  After a failure every call gives that failure.
/// On Windows the file has a hidden name while it is open and goes with its
/// handle (OpenScratchFile).
class Spool {
 public:
  static constexpr size_t kBufferBytes = 1 << 17;

  explicit Spool(std::string folder, size_t buffer_bytes = kBufferBytes);
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  Status Append(std::string_view bytes);
  /// Bytes appended since the last Clear.
  uint64_t size() const { return written_ + buffer_.size(); }
  /// Reads |n| bytes at |offset| (offset + n <= size()) into |out|.
  Status ReadAt(uint64_t offset, char* out, size_t n);
  /// Forgets every byte: size() is 0 again.
  Status Clear();
  /// Writes out what the buffer holds.
  Status Flush();
  /// The file's descriptor, -1 before the first write reached it.
  int fd() const;
  const Status& status() const { return status_; }

 private:
  Status Open();
  /// Writes |bytes| at the file's end, made at the first write.
  Status WriteOut(std::string_view bytes);
  Status Fail(Status failure);

  std::string folder_;
  size_t buffer_bytes_;
  std::string buffer_;
  uint64_t written_ = 0;  ///< bytes in the file
  FILE* file_ = nullptr;
  Status status_;
};

/// Writes all of |bytes| to |fd|, through interruptions and short writes.
Status WriteAll(int fd, std::string_view bytes);
/// Reads exactly |n| bytes at |offset| of |fd| into |out|, leaving the
/// position where it was.
Status ReadAll(int fd, uint64_t offset, char* out, size_t n);
/// The size of the file |fd| in |size|.
Status SizeOfFile(int fd, uint64_t& size);
/// Writes all of |bytes| at |offset| of |fd|, leaving the position where
/// it was.
Status WriteAllAt(int fd, uint64_t offset, std::string_view bytes);
/// Empties the file |fd| and puts its position at the start.
Status EmptyFile(int fd);
/// Cuts the file |fd| to its first |size| bytes; the position stays.
Status CutFile(int fd, uint64_t size);

}  // namespace tabelko
