/*
 * Repeats descriptor calls that may move fewer bytes than asked, and turns errno into a Status at
 * the first failure. WriteAll goes on from the descriptor's position, while ReadAll and WriteAllAt
 * carry their own offset and leave that position alone. Spool depends on this to append right
 * after it has read back. A write that fails midway leaves its first bytes in the file.
 */
#include "files/spool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tabelko {

Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::FromErrno(errno);
    // No progress and no error would repeat forever, so it is reported as a full disk.
    if (n == 0) return Status::FromErrno(ENOSPC);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status ReadAll(int fd, uint64_t offset, char* out, size_t n) {
  while (n > 0) {
    ssize_t got = ::pread(fd, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::FromErrno(errno);
    if (got == 0) return Status::FromErrno(EIO);  // the file is shorter than was written
    out += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return {};
}

Status SizeOfFile(int fd, uint64_t& size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Status::FromErrno(errno);
  size = static_cast<uint64_t>(st.st_size);
  return {};
}

Status WriteAllAt(int fd, uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::FromErrno(errno);
    if (n == 0) return Status::FromErrno(ENOSPC);
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  return {};
}

Status CutFile(int fd, uint64_t size) {
  // A |size| beyond the end lengthens the file with zero bytes.
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return Status::FromErrno(errno);
  return {};
}

Status EmptyFile(int fd) {
  // Reads leave the position alone (pread), so writes go on at the start.
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return Status::FromErrno(errno);
  return {};
}

int Spool::fd() const { return file_ ? ::fileno(file_) : -1; }

}  // namespace tabelko
