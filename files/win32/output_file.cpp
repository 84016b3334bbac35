#include "files/output_file.h"

#include <io.h>
#include <stdio.h>

#include "files/path.h"
#include "files/spool.h"
#include "files/win32/win32_io.h"
#include "platform/codepage.h"

namespace tabelko {

using win32_files::DescriptorFor;
using win32_files::FailedWith;
using win32_files::HandleOf;
using win32_files::LastFailure;
using win32_files::WidePath;

namespace {

constexpr int kMaxCandidates = 10000;
// What NTFS, FAT's long names and most others take, in UTF-16 units.
constexpr size_t kUsualNameMax = 255;

bool Exists(const std::string& path) { return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// The pending file shows under its final name as an ordinary file; a
// failure hides it again.
Status SetHidden(int fd, bool hidden) {
  FILE_BASIC_INFO info{};
  HANDLE handle = HandleOf(fd);
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) return LastFailure();
  info.FileAttributes = hidden ? info.FileAttributes | FILE_ATTRIBUTE_HIDDEN : info.FileAttributes & ~FILE_ATTRIBUTE_HIDDEN;
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info)) return LastFailure();
  return {};
}

// The file's bytes on the disk before any name points at them.
Status FlushToDisk(int fd) {
  if (!FlushFileBuffers(HandleOf(fd))) return LastFailure();
  return {};
}

}  // namespace

unsigned NewFileMode(bool program) { return program ? 0777 : 0666; }

size_t NameMax(const std::string& folder) {
  wchar_t root[MAX_PATH + 1];
  DWORD max_component = 0;
  if (!GetVolumePathNameW(WidePath(folder).c_str(), root, MAX_PATH + 1) ||
      !GetVolumeInformationW(root, nullptr, 0, nullptr, &max_component, nullptr, nullptr, 0) || max_component == 0) {
    return kUsualNameMax;
  }
  return max_component;
}

// Windows counts a name's length in UTF-16 units: a character of the
// supplementary planes takes two, and is never cut in half.
std::string FittingBase(std::string_view base, std::string_view suffix, size_t name_max) {
  const size_t suffix_units = Wtf8ToWide(suffix).size();
  std::u16string wide = Wtf8ToWide(base);
  if (suffix_units >= name_max || wide.size() <= name_max - suffix_units) return std::string(base);
  size_t end = name_max - suffix_units;
  if (end > 0 && wide[end - 1] >= 0xD800 && wide[end - 1] <= 0xDBFF) --end;
  return end == 0 ? std::string(base) : WideToWtf8(std::u16string_view(wide).substr(0, end));
}

std::string TempFolder() {
  wchar_t path[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, path);
  if (n == 0 || n > MAX_PATH) return ".";
  std::wstring folder(path, n);
  // "C:\Temp\" as "C:\Temp", a root as it is.
  if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return win32_files::PathFromWide(folder);
}

PendingFile::PendingFile(int fd, std::string folder, std::string path, bool hidden)
    : fd_(fd), folder_(std::move(folder)), path_(std::move(path)), hidden_(hidden) {}

PendingFile::~PendingFile() {
  _close(fd_);
  if (!published_) DeleteFileW(WidePath(path_).c_str());
}

// Windows has no file without a name: every pending file is the hidden kind.
Result<std::unique_ptr<PendingFile>> PendingFile::Create(const std::string& folder) { return CreateHidden(folder); }

Result<std::unique_ptr<PendingFile>> PendingFile::CreateHidden(const std::string& folder) {
  std::string path;
  HANDLE handle = win32_files::CreateHiddenFile(folder, 0, path);
  if (handle == INVALID_HANDLE_VALUE) return LastFailure();
  int fd = DescriptorFor(handle);
  if (fd < 0) {
    DeleteFileW(WidePath(path).c_str());
    return FailedWith(ERROR_TOO_MANY_OPEN_FILES);
  }
  return std::unique_ptr<PendingFile>(new PendingFile(fd, folder, std::move(path), true));
}

Status PendingFile::TakeName(const std::string& candidate) {
  if (!MoveFileExW(WidePath(path_).c_str(), WidePath(candidate).c_str(), MOVEFILE_WRITE_THROUGH)) return LastFailure();
  published_ = true;
  return {};
}

Result<std::string> PendingFile::Publish(const std::string& base, std::string_view ext) {
  if (published_) return FailedWith(ERROR_INVALID_HANDLE);
  if (Status flushed = FlushToDisk(fd_); !flushed.ok()) return flushed;
  if (Status shown = SetHidden(fd_, false); !shown.ok()) return shown;
  OutputName name{folder_, base};
  const size_t name_max = NameMax(folder_);
  for (int n = 1; n <= kMaxCandidates; ++n) {
    std::string candidate = CandidatePath(name, ext, n, name_max);
    Status taken = TakeName(candidate);
    if (taken.ok()) return candidate;
    // Whatever is there (a file, a folder that answers "access denied")
    // keeps the name; any other failure ends the search.
    if (!Exists(candidate)) {
      (void)SetHidden(fd_, true);
      return taken;
    }
  }
  (void)SetHidden(fd_, true);
  return FailedWith(ERROR_FILE_EXISTS);
}

Status PendingFile::Replace(const std::string& path) {
  if (published_) return FailedWith(ERROR_INVALID_HANDLE);
  if (Status flushed = FlushToDisk(fd_); !flushed.ok()) return flushed;
  if (Status shown = SetHidden(fd_, false); !shown.ok()) return shown;
  if (!MoveFileExW(WidePath(path_).c_str(), WidePath(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Status failed = LastFailure();
    (void)SetHidden(fd_, true);
    return failed;
  }
  published_ = true;
  return {};
}

// Windows keeps no permission bits: |mode| has nothing to set.
Status ReplaceFileWhole(const std::string& path, std::string_view bytes, unsigned) {
  auto file = PendingFile::Create(FolderOf(path));
  if (!file.ok()) return file.status();
  if (Status written = WriteAll(file.value()->fd(), bytes); !written.ok()) return written;
  return file.value()->Replace(path);
}

Status CopyContents(int from, int to) {
  HANDLE source = HandleOf(from);
  HANDLE target = HandleOf(to);
  if (source == INVALID_HANDLE_VALUE || target == INVALID_HANDLE_VALUE) return FailedWith(ERROR_INVALID_HANDLE);
  if (!SetFilePointerEx(source, LARGE_INTEGER{}, nullptr, FILE_BEGIN) ||
      !SetFilePointerEx(target, LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !SetEndOfFile(target)) {
    return LastFailure();
  }
  static char buffer[1 << 16];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(source, buffer, sizeof buffer, &n, nullptr)) return LastFailure();
    if (n == 0) return {};
    if (Status written = WriteAll(to, std::string_view(buffer, n)); !written.ok()) return written;
  }
}

// Deleted when its last handle closes, however the process ends.
Result<FILE*> OpenScratchFile(const std::string& folder) {
  std::string path;
  HANDLE handle = win32_files::CreateHiddenFile(folder, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, path);
  if (handle == INVALID_HANDLE_VALUE) return LastFailure();
  int fd = DescriptorFor(handle);
  if (fd < 0) return FailedWith(ERROR_TOO_MANY_OPEN_FILES);
  FILE* file = _fdopen(fd, "w+b");
  if (!file) {
    _close(fd);
    return FailedWith(ERROR_TOO_MANY_OPEN_FILES);
  }
  return file;
}

}  // namespace tabelko
