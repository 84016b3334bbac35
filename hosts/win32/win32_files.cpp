#include "hosts/win32/win32_files.h"

#include <windows.h>

#include <utility>

#include "platform/buffered_file.h"
#include "platform/error.h"

namespace tabelko::win32 {

namespace {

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
  bool is_open() const { return h_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (!is_open()) return;
    if (!CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE))) throw LastFileError();
  }

 private:
  HANDLE h_;
};

HANDLE OpenShared(const std::string& path, DWORD access, DWORD disposition) {
  HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) throw LastFileError();
  return h;
}

class Win32ReadableFile : public ReadableFile {
 public:
  explicit Win32ReadableFile(HANDLE h) : file_(h) {}
  size_t Read(char* buffer, size_t size) override {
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
  explicit Win32WritableFile(HANDLE h) : BufferedFile(kBufferSize), file_(h) {}
  void Close() override {
    if (!file_.is_open()) return;
    Flush();
    file_.Close();
  }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;

  void WriteThrough(std::string_view bytes) override {
    while (!bytes.empty()) {
      DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr)) throw LastFileError();
      // A write the disk does not take in full means the disk is full.
      if (written < chunk) throw FileError(code::kDiskFull);
      bytes.remove_prefix(written);
    }
  }

  FileHandle file_;
};

}  // namespace

std::unique_ptr<ReadableFile> OpenFileForReading(const std::string& path) {
  return std::make_unique<Win32ReadableFile>(OpenShared(path, GENERIC_READ, OPEN_EXISTING));
}

std::unique_ptr<WritableFile> CreateFileForWriting(const std::string& path) {
  return std::make_unique<Win32WritableFile>(OpenShared(path, GENERIC_WRITE, CREATE_ALWAYS));
}

}  // namespace tabelko::win32
