/*
 * Reads, writes, measures and cuts files through the Win32 handles behind CRT descriptors, looping
 * over short transfers until the whole count is moved or a call fails. WriteAll works at the
 * file's current position and moves it on, while the calls that take an offset or a size save that
 * position first and put it back. Sequential and positioned calls can therefore alternate on one
 * descriptor, but must not overlap, as the position is elsewhere in between.
 */
#include "files/spool.h"

#include <io.h>
#include <stdio.h>

#include "files/win32/win32_io.h"

namespace tabelko {

using win32_files::FailedWith;
using win32_files::HandleOf;
using win32_files::LastFailure;

namespace {

// WriteFile and ReadFile take a DWORD count.
constexpr size_t kLargestCall = 1u << 30;

}  // namespace

Status WriteAll(int fd, std::string_view bytes) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return FailedWith(ERROR_INVALID_HANDLE);
  while (!bytes.empty()) {
    DWORD written = 0;
    // 2.5 GiB goes out in pieces of at most 1, 1 and 0.5 GiB; the cast cannot truncate.
    DWORD n = static_cast<DWORD>(std::min(bytes.size(), kLargestCall));
    if (!WriteFile(handle, bytes.data(), n, &written, nullptr)) return LastFailure();
    // A call that succeeds without taking a byte would otherwise repeat forever.
    if (written == 0) return FailedWith(ERROR_DISK_FULL);
    bytes.remove_prefix(written);
  }
  return {};
}

// On failure |out| may already hold the first part of the data.
Status ReadAll(int fd, uint64_t offset, char* out, size_t n) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return FailedWith(ERROR_INVALID_HANDLE);
  // A read at an offset moves a synchronous handle's position: it is put back.
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return LastFailure();
  Status read;
  while (n > 0 && read.ok()) {
    OVERLAPPED at{};
    // Offset 0x100000010 splits into Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // At the end of the file a positioned read fails with ERROR_HANDLE_EOF; it passes on to the
    // zero-byte branch.
    if (!ReadFile(handle, out, static_cast<DWORD>(std::min(n, kLargestCall)), &got, &at) &&
        GetLastError() != ERROR_HANDLE_EOF) {
      read = LastFailure();
    } else if (got == 0) {
      read = FailedWith(ERROR_HANDLE_EOF);  // the file is shorter than was written
    }
    out += got;
    n -= got;
    offset += got;
  }
  // An earlier read failure outranks a failure to restore the position.
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && read.ok()) return LastFailure();
  return read;
}

Status SizeOfFile(int fd, uint64_t& size) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return FailedWith(ERROR_INVALID_HANDLE);
  LARGE_INTEGER bytes{};
  if (!GetFileSizeEx(handle, &bytes)) return LastFailure();
  size = static_cast<uint64_t>(bytes.QuadPart);
  return {};
}

Status WriteAllAt(int fd, uint64_t offset, std::string_view bytes) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return FailedWith(ERROR_INVALID_HANDLE);
  // A write at an offset moves a synchronous handle's position: it is put back.
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return LastFailure();
  Status written;
  while (!bytes.empty() && written.ok()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), kLargestCall)), &n, &at)) {
      written = LastFailure();
    } else if (n == 0) {
      written = FailedWith(ERROR_DISK_FULL);
    }
    bytes.remove_prefix(n);
    offset += n;
  }
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && written.ok()) return LastFailure();
  return written;
}

Status CutFile(int fd, uint64_t size) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return FailedWith(ERROR_INVALID_HANDLE);
  LARGE_INTEGER position{}, end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return LastFailure();
  // SetEndOfFile cuts at the current position, so the move comes first; a larger |size| extends
  // the file.
  const bool cut = SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
  Status done = cut ? Status() : LastFailure();
  // The old position returns even when it now lies past the end, such as 70 in a file cut to 40.
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) && done.ok()) return LastFailure();
  return done;
}

// Unlike CutFile, this leaves the position at 0, so the next WriteAll starts the file anew.
Status EmptyFile(int fd) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return FailedWith(ERROR_INVALID_HANDLE);
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) return LastFailure();
  return {};
}

// HandleOf turns -1 into INVALID_HANDLE_VALUE, so the calls above fail cleanly without a file.
int Spool::fd() const { return file_ ? _fileno(file_) : -1; }

}  // namespace tabelko
