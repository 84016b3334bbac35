/*
 * Reads files and writes pages through Win32 handles; a failed open, read, write or move throws an
 * AppError. A page's path is checked first, then its bytes go to a temporary file. Close() flushes
 * the buffer, closes the handle and moves the file over the page, in that order. A writer
 * destroyed before this succeeds deletes the temporary file instead.
 */
#include "hosts/win32/win32_files.h"

#include <windows.h>

#include <utility>

#include "platform/buffered_file.h"
#include "platform/error.h"
#include "platform/texts.h"
#include "hosts/win32/wide_path.h"

namespace tabelko::win32 {

namespace {

// Call it straight after the failure, since another Win32 call may overwrite the thread's last
// error.
AppError LastFileError() { return FileError(GetLastError()); }

/// Owns a file handle; Close() reports the failure that the destructor cannot.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }
  HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
  bool is_open() const { return h_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (!is_open()) return;
    // The handle is given up before the result is known, so the destructor does not close it a
    // second time when this throws.
    if (!CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE))) throw LastFileError();
  }

 private:
  HANDLE h_;
};

HANDLE OpenShared(const std::string& path, DWORD access, DWORD disposition) {
  HANDLE h = CreateFileW(WidePath(path).c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw LastFileError();
  return h;
}

class Win32ReadableFile : public ReadableFile {
 public:
  explicit Win32ReadableFile(HANDLE h) : file_(h) {}
  size_t Read(char* buffer, size_t size) override {
    // Capped at 1 GiB so that a 64-bit size fits a DWORD; a larger request gets a short read, and
    // 0 means the end of the file.
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD read = 0;
    if (!ReadFile(file_.get(), buffer, chunk, &read, nullptr)) throw LastFileError();
    return read;
  }
  void Rewind() override {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file_.get(), start, nullptr, FILE_BEGIN)) throw LastFileError();
  }
  void Close() override { file_.Close(); }

 private:
  FileHandle file_;
};

class Win32WritableFile : public BufferedFile {
 public:
  Win32WritableFile(HANDLE h, std::wstring temporary, std::string path)
      : BufferedFile(kBufferSize), file_(h), temporary_(std::move(temporary)), path_(std::move(path)) {}
  ~Win32WritableFile() override {
    // Not closed: the page is dropped and |path_| stays as it was.
    if (published_) return;
    // The handle was opened without delete sharing, so DeleteFileW would fail while it is open,
    // and the file_ member is destroyed only after this body.
    if (file_.is_open()) CloseHandle(file_.release());
    DeleteFileW(temporary_.c_str());
  }
  void Close() override {
    if (published_) return;
    Flush();
    // The move needs the handle closed too. If any step here throws, published_ stays false and
    // the destructor removes the temporary file.
    file_.Close();
    if (!MoveFileExW(temporary_.c_str(), WidePath(path_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      throw LastFileError();
    }
    published_ = true;
  }
  const std::string& path() const override { return path_; }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;

  void WriteThrough(std::string_view bytes) override {
    while (!bytes.empty()) {
      // 2.5 GiB goes out as 1, 1 and 0.5 GiB.
      DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr)) throw LastFileError();
      // A write the disk does not take in full means the disk is full.
      if (written < chunk) throw FileError(code::kDiskFull);
      bytes.remove_prefix(written);
    }
  }

  FileHandle file_;
  std::wstring temporary_;
  std::string path_;
  bool published_ = false;
};

// Refuses |path| as the page when it is held elsewhere in a conflicting way
// (the input of this run included) or is no file on a disk (a device name);
// a page that is not there yet is fine.
void CheckPagePath(const std::string& path) {
  // OPEN_EXISTING neither creates nor truncates, so the old page keeps its content. Asking for
  // write access brings out a conflict with any handle that does not share writing, such as one
  // from OpenShared.
  HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return;
    throw LastFileError();
  }
  FileHandle old(h);
  if (GetFileType(old.get()) != FILE_TYPE_DISK) throw AppError(ErrorKind::InOut, TextFor(UserText::OutputNotRegularFile));
}

}  // namespace

std::unique_ptr<ReadableFile> OpenFileForReading(const std::string& path) {
  return std::make_unique<Win32ReadableFile>(OpenShared(path, GENERIC_READ, OPEN_EXISTING));
}

std::unique_ptr<WritableFile> CreateFileForWriting(const std::string& path, const std::string& folder) {
  CheckPagePath(path);
  wchar_t temporary[MAX_PATH];
  // With 0 as the unique number the call also creates the file, hence TRUNCATE_EXISTING below.
  // |folder| should be on the page's volume, because the final move does not allow copying.
  if (!GetTempFileNameW(WidePath(folder.empty() ? "." : folder).c_str(), L"tab", 0, temporary)) throw LastFileError();
  HANDLE h = CreateFileW(temporary, GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Taken before DeleteFileW, which may change the last error.
    AppError failed = LastFileError();
    DeleteFileW(temporary);
    throw failed;
  }
  return std::make_unique<Win32WritableFile>(h, temporary, path);
}

}  // namespace tabelko::win32
