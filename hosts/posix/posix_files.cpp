#include "hosts/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "office/output_file.h"
#include "platform/buffered_file.h"
#include "platform/errno_text.h"
#include "platform/error.h"
#include "platform/texts.h"

namespace tabelko {

AppError FileErrorFromErrno(int err) { return AppError(ErrorKind::InOut, ErrnoReason(err)); }

namespace {


// A descriptor that is closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The name the system gives process |pid|; empty when it cannot be read.
std::string ProcessName(pid_t pid) {
  std::string name;
  Fd fd(::open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return name;
  char buffer[64];
  ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  if (n > 0) name.assign(buffer, static_cast<size_t>(n));
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// Why a lock of |type| on |fd| was refused: another program holds one,
// named where the system says whose it is (a lock of a process, as lockf
// and fcntl take; not a lock of an open file).
std::string InUseReason(int fd, short type) {
  struct flock held {};
  held.l_type = type;
  held.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &held) == 0 && held.l_type != F_UNLCK && held.l_pid > 0) {
    std::string name = ProcessName(held.l_pid);
    if (!name.empty()) return FormatText(UserText::FileInUseBy, name, static_cast<int64_t>(held.l_pid));
  }
  return TextFor(UserText::FileInUse);
}

// An open-file-description lock: held until the descriptor is closed, and
// seen by every other process that asks for a conflicting one.
void LockOrFail(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return;
  if (errno == EAGAIN || errno == EACCES) throw AppError(ErrorKind::InOut, InUseReason(fd, type));
  if (errno != EINVAL && errno != ENOLCK) throw FileErrorFromErrno(errno);
  // A file system without locks: go on without the guarantee across processes.
}

// One run per input: a lock on the file itself, so that any name of it
// counts, held until the descriptor closes.  Whoever holds it cannot be
// known: another run converting the file now, or another program that
// takes the same kind of lock (a backup script's flock).
void LockForOneRun(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
  if (errno == EWOULDBLOCK) throw AppError(ErrorKind::InOut, TextFor(UserText::InputBusy));
  if (errno != EINVAL && errno != ENOLCK && errno != ENOTSUP && errno != EOPNOTSUPP) throw FileErrorFromErrno(errno);
  // A file system without locks: go on without the guarantee.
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

// The page, built aside in a pending file and published over its path.
class PosixOutput : public BufferedFile {
 public:
  PosixOutput(std::unique_ptr<office::PendingFile> file, std::string path, Fd old_page)
      : BufferedFile(kBufferSize), file_(std::move(file)), path_(std::move(path)), old_page_(std::move(old_page)) {}
  // Not closed: the page is dropped, and what its path names stays as it was.
  ~PosixOutput() override = default;

  void Close() override {
    if (!file_) return;
    Flush();
    if (office::Status replaced = file_->Replace(path_); !replaced.ok()) {
      throw replaced.system_error() ? FileErrorFromErrno(replaced.system_error())
                                    : AppError(ErrorKind::InOut, replaced.reason());
    }
    file_.reset();
  }
  const std::string& path() const override { return path_; }

 private:
  static constexpr size_t kBufferSize = 1 << 20;

  void WriteThrough(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(file_->fd(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw FileErrorFromErrno(errno);
      if (n == 0) throw FileError(code::kDiskFull);
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  std::unique_ptr<office::PendingFile> file_;  ///< null once published
  std::string path_;
  Fd old_page_;  ///< the page being replaced, write-locked until then; -1 when none
};

// The page's path with its base name shortened where the folder's file
// system would refuse the name as too long; the extension stays.
std::string FittingPagePath(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t name_max = office::NameMax(folder);
  if (name.size() <= name_max) return path;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  std::string fitted = office::FittingBase(name.substr(0, dot), name.substr(dot), name_max);
  return path.substr(0, path.size() - name.size()) + fitted + std::string(name.substr(dot));
}

// The page now at |path|, opened to be replaced but neither created nor
// emptied: never a link, whose target could be any file of the user's, never
// anything but a regular file, never an input of this process, and never
// waiting for a reader of a pipe.  -1 when there is none.
Fd OpenOldPage(const std::string& path, const std::set<PosixPlatform::FileId>& open_inputs) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0 && errno == ENOENT) return fd;
  if (fd.get() < 0 && errno == ELOOP) throw AppError(ErrorKind::InOut, TextFor(UserText::OutputIsLink));
  if (fd.get() < 0 && errno == ENXIO) throw AppError(ErrorKind::InOut, TextFor(UserText::OutputNotRegularFile));
  if (fd.get() < 0) throw AppError(ErrorKind::InOut, CreateErrnoReason(errno));
  struct stat st = StatOf(fd.get());
  if (!S_ISREG(st.st_mode)) throw AppError(ErrorKind::InOut, TextFor(UserText::OutputNotRegularFile));
  if (open_inputs.count(IdOf(st))) throw AppError(ErrorKind::InOut, TextFor(UserText::PageIsInput));
  LockOrFail(fd.get(), F_WRLCK);
  return fd;
}

}  // namespace

std::unique_ptr<ReadableFile> OpenPosixInput(const std::string& path,
                                             std::shared_ptr<std::set<PosixPlatform::FileId>> open_inputs,
                                             int* run_lock) {
  // Without blocking: a pipe without a writer, or a device, would hold the
  // run before it could say anything.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0 && errno == ENXIO) throw AppError(ErrorKind::InOut, TextFor(UserText::InputNotRegularFile));
  if (fd.get() < 0) throw FileErrorFromErrno(errno);
  struct stat st = StatOf(fd.get());
  if (!S_ISREG(st.st_mode)) throw AppError(ErrorKind::InOut, TextFor(UserText::InputNotRegularFile));
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throw FileErrorFromErrno(errno);
  LockForOneRun(fd.get());
  PosixPlatform::FileId id = IdOf(st);
  LockOrFail(fd.get(), F_RDLCK);
  if (run_lock) {
    *run_lock = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    if (*run_lock < 0) throw FileErrorFromErrno(errno);
  }
  return std::make_unique<PosixInput>(fd.release(), id, std::move(open_inputs));
}

std::unique_ptr<WritableFile> CreatePosixOutput(const std::string& path,
                                                const std::set<PosixPlatform::FileId>& open_inputs) {
  std::string target = FittingPagePath(path);
  Fd old_page = OpenOldPage(target, open_inputs);
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  auto file = office::PendingFile::Create(folder);
  // The reason names a missing folder as a create does, not as an open would.
  if (!file.ok()) throw AppError(ErrorKind::InOut, file.system_error() ? ErrnoReason(file.system_error()) : file.reason());
  return std::make_unique<PosixOutput>(std::move(file.value()), std::move(target), std::move(old_page));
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
