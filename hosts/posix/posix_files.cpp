#include "hosts/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/buffered_file.h"
#include "platform/error.h"
#include "platform/texts.h"

namespace tabelko {

AppError FileErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return FileError(code::kFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return FileError(code::kPathNotFound);
    case EMFILE:
    case ENFILE: return FileError(code::kTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return FileError(code::kAccessDenied);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FileError(code::kDiskFull);
    case EAGAIN:
    case EBUSY:
    case ETXTBSY: return FileError(code::kSharingViolation);
    default: return AppError(ErrorKind::InOut, FormatText(UserText::IoError, err));
  }
}

namespace {


// A descriptor that is closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// An open-file-description lock: held until the descriptor is closed, and
// seen by every other process that asks for a conflicting one.
void LockOrFail(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return;
  if (errno == EAGAIN || errno == EACCES) throw FileError(code::kSharingViolation);
  if (errno != EINVAL && errno != ENOLCK) throw FileErrorFromErrno(errno);
  // A file system without locks: go on without the guarantee across processes.
}

struct stat StatOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw FileErrorFromErrno(errno);
  if (S_ISDIR(st.st_mode)) throw FileError(code::kAccessDenied);
  return st;
}

PosixPlatform::FileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

class PosixInput : public ReadableFile {
 public:
  PosixInput(int fd, PosixPlatform::FileId id, std::shared_ptr<std::set<PosixPlatform::FileId>> open_inputs)
      : fd_(fd), id_(id), open_inputs_(std::move(open_inputs)) {
    open_inputs_->insert(id_);
  }
  ~PosixInput() override { Release(); }

  size_t Read(char* buffer, size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_.get(), buffer, size);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) throw FileErrorFromErrno(errno);
    }
  }
  void Rewind() override {
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0) throw FileErrorFromErrno(errno);
  }
  void Close() override {
    int fd = fd_.release();
    Release();
    if (fd >= 0 && ::close(fd) != 0) throw FileErrorFromErrno(errno);
  }

 private:
  void Release() {
    if (open_inputs_) open_inputs_->erase(id_);
    open_inputs_.reset();
  }
  Fd fd_;
  PosixPlatform::FileId id_;
  std::shared_ptr<std::set<PosixPlatform::FileId>> open_inputs_;
};

class PosixOutput : public BufferedFile {
 public:
  explicit PosixOutput(int fd) : BufferedFile(kBufferSize), fd_(fd) {}
  ~PosixOutput() override {
    // A run that ended early leaves its page as far as it got.
    if (fd_.get() >= 0) {
      try {
        Flush();
      } catch (const AppError&) {
      }
    }
  }

  void Close() override {
    Flush();
    int fd = fd_.release();
    if (fd >= 0 && ::close(fd) != 0) throw FileErrorFromErrno(errno);
  }

 private:
  static constexpr size_t kBufferSize = 1 << 18;

  void WriteThrough(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw FileErrorFromErrno(errno);
      if (n == 0) throw FileError(code::kDiskFull);
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  Fd fd_;
};

}  // namespace

std::unique_ptr<ReadableFile> OpenPosixInput(const std::string& path,
                                             std::shared_ptr<std::set<PosixPlatform::FileId>> open_inputs) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw FileErrorFromErrno(errno);
  PosixPlatform::FileId id = IdOf(StatOf(fd.get()));
  LockOrFail(fd.get(), F_RDLCK);
  return std::make_unique<PosixInput>(fd.release(), id, std::move(open_inputs));
}

std::unique_ptr<WritableFile> CreatePosixOutput(const std::string& path,
                                                const std::set<PosixPlatform::FileId>& open_inputs) {
  // Opened without truncation: the checks come before anything is emptied.
  // Never through a link, whose target could be any file of the user's, and
  // never waiting for a reader of a pipe.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
  if (fd.get() < 0 && errno == ELOOP) throw AppError(ErrorKind::InOut, TextFor(UserText::OutputIsLink));
  if (fd.get() < 0 && errno == ENXIO) throw AppError(ErrorKind::InOut, TextFor(UserText::OutputNotRegularFile));
  if (fd.get() < 0) throw FileErrorFromErrno(errno);
  struct stat st = StatOf(fd.get());
  if (!S_ISREG(st.st_mode)) throw AppError(ErrorKind::InOut, TextFor(UserText::OutputNotRegularFile));
  if (open_inputs.count(IdOf(st))) throw FileError(code::kSharingViolation);
  LockOrFail(fd.get(), F_WRLCK);
  // An empty file is left as it is: emptying it anyway marks it, on ext4, as
  // rewritten in place, and its close then starts writing the whole page to
  // disk in this process (about a sixth of the page's system time).
  if (StatOf(fd.get()).st_size != 0 && ::ftruncate(fd.get(), 0) != 0) throw FileErrorFromErrno(errno);
  return std::make_unique<PosixOutput>(fd.release());
}

std::optional<FoundEntry> FindFirstPosix(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return std::nullopt;
  if (name.find_first_of("*?") == std::string::npos) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FoundEntry{name.substr(0, 260), S_ISDIR(st.st_mode)};
  }
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<FoundEntry> found;
  while (dirent* entry = ::readdir(dir)) {
    if (::fnmatch(name.c_str(), entry->d_name, FNM_PERIOD) != 0) continue;
    struct stat st {};
    std::string full = folder + "/" + entry->d_name;
    found = FoundEntry{std::string(entry->d_name).substr(0, 260),
                       ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)};
    break;
  }
  ::closedir(dir);
  return found;
}

}  // namespace tabelko
