// rand_s, from msvcrt: the hidden names' randomness needs no DLL beyond it.
#define _CRT_RAND_S

#include "files/win32/win32_io.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>

#include "files/path.h"
#include "platform/codepage.h"
#include "platform/error.h"

namespace tabelko::win32_files {

namespace {

constexpr int kNameAttempts = 100;

}  // namespace

std::wstring WidePath(std::string_view path) {
  std::u16string utf16 = Wtf8ToWide(path);
  std::wstring wide;
  wide.reserve(utf16.size());
  for (char16_t unit : utf16) {
    wchar_t c = unit == u'/' ? L'\\' : static_cast<wchar_t>(unit);
    // "\\server\share" and "\\?\" keep their leading pair.
    if (c == L'\\' && wide.size() > 1 && wide.back() == L'\\') continue;
    wide += c;
  }
  return wide;
}

std::string PathFromWide(std::wstring_view wide) {
  return WideToWtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

Status FailedWith(DWORD code) {
  Status failed = Status::Failure(FileFailureText(code));
  SetLastError(code);
  return failed;
}

Status LastFailure() { return FailedWith(GetLastError()); }

HANDLE HandleOf(int fd) { return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int DescriptorFor(HANDLE handle) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

HANDLE CreateHiddenFile(const std::string& folder, DWORD flags, std::string& path) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";  // case-blind names
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = ".tabelko-";
    for (int i = 0; i < 6; ++i) {
      unsigned random = 0;
      // Without the system's randomness, the process, the clock and the attempt set names apart.
      if (rand_s(&random) != 0) random = GetCurrentProcessId() * 2654435761u ^ GetTickCount() ^ (attempt * 40503u + i);
      name += kLetters[random % (sizeof kLetters - 1)];
    }
    path = InFolder(folder, name);
    // Shared for delete: the open file can be renamed when it is whole.
    HANDLE handle = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN | flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

}  // namespace tabelko::win32_files
