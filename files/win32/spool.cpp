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
    DWORD n = static_cast<DWORD>(std::min(bytes.size(), kLargestCall));
    if (!WriteFile(handle, bytes.data(), n, &written, nullptr)) return LastFailure();
    if (written == 0) return FailedWith(ERROR_DISK_FULL);
    bytes.remove_prefix(written);
  }
  return {};
}

Status ReadAll(int fd, uint64_t offset, char* out, size_t n) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return FailedWith(ERROR_INVALID_HANDLE);
  // A read at an offset moves a synchronous handle's position: it is put back.
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return LastFailure();
  Status read;
  while (n > 0 && read.ok()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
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

Status EmptyFile(int fd) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return FailedWith(ERROR_INVALID_HANDLE);
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) return LastFailure();
  return {};
}

int Spool::fd() const { return file_ ? _fileno(file_) : -1; }

}  // namespace tabelko
