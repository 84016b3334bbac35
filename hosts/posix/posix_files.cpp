#include "hosts/posix/posix_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/output_file.h"
#include "files/path.h"
#include "files/spool.h"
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
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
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
  PosixInput(int fd, const struct stat& opened, std::string path,
             std::shared_ptr<std::set<PosixPlatform::FileId>> open_inputs)
      : fd_(fd), id_(IdOf(opened)), opened_(opened), path_(std::move(path)), open_inputs_(std::move(open_inputs)) {
    open_inputs_->insert(id_);
  }
  ~PosixInput() override { Release(); }

  size_t Read(char* buffer, size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_.get(), buffer, size);
      // Its end is where a file that changed under the run shows.
      if (n == 0) CheckInputUnchanged(fd_.get(), path_, opened_);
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
  struct stat opened_;
  std::string path_;
  std::shared_ptr<std::set<PosixPlatform::FileId>> open_inputs_;
};

// The page as it was before the run: open for writing, write-locked, and
// its state, when there is one that may be written.
struct OldPage {
  Fd fd{-1};        ///< -1 when there is none, or none that may be written
  Status refusal;  ///< why one that is there may not be written; done when it may
  struct stat st {};
};

bool Refusal(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// Written in place, a page with other names (a backup made with cp -al)
// would change under those names too.
bool MayWriteInPlace(const OldPage& old) { return old.fd.get() >= 0 && old.st.st_nlink == 1; }

[[noreturn]] void ThrowStatus(const Status& failed) {
  throw failed.system_error() ? FileErrorFromErrno(failed.system_error()) : AppError(ErrorKind::InOut, failed.reason());
}

// The page, built aside in a pending file and published over its path: by a
// rename, or, where the folder refuses that but the old page may be written,
// by writing the old page in place.
class PosixOutput : public BufferedFile {
 public:
  PosixOutput(std::unique_ptr<PendingFile> file, std::string path, OldPage old_page, bool in_place)
      : BufferedFile(kBufferSize),
        file_(std::move(file)),
        path_(std::move(path)),
        old_page_(std::move(old_page)),
        in_place_(in_place) {}
  // Not closed: the page is dropped, and what its path names stays as it was.
  ~PosixOutput() override = default;

  void Close() override {
    if (!file_) return;
    Flush();
    if (!in_place_) {
      if (old_page_.fd.get() >= 0) TakeOldPermissions();
      Status replaced = file_->Replace(path_);
      // A shared folder with the sticky bit lets only a file's owner replace it.
      in_place_ = !replaced.ok() && Refusal(replaced.system_error()) && MayWriteInPlace(old_page_);
      if (!replaced.ok() && !in_place_) ThrowStatus(replaced);
    }
    if (in_place_) WriteInPlace();
    file_.reset();
  }
  const std::string& path() const override { return path_; }

 private:
  static constexpr size_t kBufferSize = 1 << 20;

  void WriteThrough(std::string_view bytes) override {
    if (Status written = WriteAll(file_->fd(), bytes); !written.ok()) ThrowStatus(written);
  }

  // A page kept private, or shared with a group, stays so: the new page
  // takes the old one's permission bits, and its group where the user may
  // set it; where not, the group's rights are never more than everyone's.
  void TakeOldPermissions() {
    const struct stat& was = old_page_.st;
    mode_t mode = was.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
    if (::fchown(file_->fd(), static_cast<uid_t>(-1), was.st_gid) != 0) {
      if (errno != EPERM) throw FileErrorFromErrno(errno);
      mode &= ~S_IRWXG | ((mode & S_IRWXO) << 3);
    }
    if (::fchmod(file_->fd(), mode) == 0) return;
    // A file system without these bits (FAT) refuses the change; what it
    // shows instead may stand if it opens the page to no one more.
    const int err = errno;
    struct stat now {};
    if (err != EPERM && err != EOPNOTSUPP) throw FileErrorFromErrno(err);
    if (::fstat(file_->fd(), &now) != 0 || (now.st_mode & (S_IRWXG | S_IRWXO) & ~mode) != 0) {
      throw FileErrorFromErrno(err);
    }
  }

  // The old page rewritten with the new one's bytes, as editors save where
  // they may not make files.  Its room is taken first, so that a full disk
  // leaves it as it was.
  void WriteInPlace() {
    const int from = file_->fd();
    const int to = old_page_.fd.get();
    struct stat built {};
    if (::fstat(from, &built) != 0) throw FileErrorFromErrno(errno);
    const off_t size = built.st_size;
    if (size > 0 && ::fallocate(to, 0, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
      throw FileErrorFromErrno(errno);
    }
    static char buffer[1 << 16];
    for (off_t at = 0; at < size;) {
      ssize_t n = ::pread(from, buffer, sizeof buffer, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw FileErrorFromErrno(n < 0 ? errno : EIO);
      for (ssize_t done = 0; done < n;) {
        ssize_t w = ::pwrite(to, buffer + done, static_cast<size_t>(n - done), at + done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) throw FileErrorFromErrno(w < 0 ? errno : ENOSPC);
        done += w;
      }
      at += n;
    }
    if (::ftruncate(to, size) != 0) throw FileErrorFromErrno(errno);
    if (::fsync(to) != 0 && errno != EINVAL) throw FileErrorFromErrno(errno);
  }

  std::unique_ptr<PendingFile> file_;  ///< null once published
  std::string path_;
  OldPage old_page_;  ///< the page being replaced, write-locked until then
  bool in_place_;     ///< the old page is written over rather than replaced
};

// The page's path with its base name shortened where the folder's file
// system would refuse the name as too long; the extension stays.
std::string FittingPagePath(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = FolderOf(path);
  std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t name_max = NameMax(folder);
  if (name.size() <= name_max) return path;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = name.size();
  std::string fitted = FittingBase(name.substr(0, dot), name.substr(dot), name_max);
  return path.substr(0, path.size() - name.size()) + fitted + std::string(name.substr(dot));
}

// The page now at |path|, opened to be replaced but neither created nor
// emptied: never a link, whose target could be any file of the user's, never
// anything but a regular file, never an input of this process, and never
// waiting for a reader of a pipe.
OldPage OpenOldPage(const std::string& path, const std::set<PosixPlatform::FileId>& open_inputs) {
  OldPage old;
  old.fd = Fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (old.fd.get() < 0 && errno == ENOENT) return old;
  if (old.fd.get() < 0 && errno == ELOOP) throw AppError(ErrorKind::InOut, TextFor(UserText::OutputIsLink));
  if (old.fd.get() < 0 && errno == ENXIO) throw AppError(ErrorKind::InOut, TextFor(UserText::OutputNotRegularFile));
  if (old.fd.get() < 0 && Refusal(errno)) {
    old.refusal = Status::FromErrno(errno);
    return old;
  }
  if (old.fd.get() < 0) throw AppError(ErrorKind::InOut, CreateErrnoReason(errno));
  old.st = StatOf(old.fd.get());
  if (!S_ISREG(old.st.st_mode)) throw AppError(ErrorKind::InOut, TextFor(UserText::OutputNotRegularFile));
  if (open_inputs.count(IdOf(old.st))) throw AppError(ErrorKind::InOut, TextFor(UserText::PageIsInput));
  LockOrFail(old.fd.get(), F_WRLCK);
  return old;
}

// The page at |target|, built aside in its folder; where the folder refuses
// new files but the old page may be written, built in the temporary folder
// and written over the old page in place.  Null when neither is possible,
// with the reason in |refused|.
std::unique_ptr<WritableFile> PageIn(const std::string& target, const std::set<PosixPlatform::FileId>& open_inputs,
                                     Status& refused) {
  OldPage old = OpenOldPage(target, open_inputs);
  if (!old.refusal.ok()) {
    refused = old.refusal;
    return nullptr;
  }
  auto file = PendingFile::Create(FolderOf(target));
  if (file.ok()) return std::make_unique<PosixOutput>(std::move(file.value()), target, std::move(old), false);
  refused = file.status();
  if (!MayWriteInPlace(old)) return nullptr;
  auto aside = PendingFile::Create(TempFolder());
  if (!aside.ok()) return nullptr;
  return std::make_unique<PosixOutput>(std::move(aside.value()), target, std::move(old), true);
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
  LockOrFail(fd.get(), F_RDLCK);
  if (run_lock) {
    *run_lock = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    if (*run_lock < 0) throw FileErrorFromErrno(errno);
  }
  return std::make_unique<PosixInput>(fd.release(), st, path, std::move(open_inputs));
}

void CheckInputUnchanged(int fd, const std::string& path, const struct stat& opened) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) throw FileErrorFromErrno(errno);
  struct stat named {};
  const bool same = now.st_size == opened.st_size && now.st_mtim.tv_sec == opened.st_mtim.tv_sec &&
                    now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec && ::stat(path.c_str(), &named) == 0 &&
                    IdOf(named) == IdOf(opened);
  if (!same) throw AppError(ErrorKind::InOut, TextFor(UserText::InputChanged));
}

std::unique_ptr<WritableFile> CreatePosixOutput(const std::string& path,
                                                const std::set<PosixPlatform::FileId>& open_inputs,
                                                const std::string& documents, PagePlace* place) {
  if (place) *place = PagePlace::Beside;
  std::string target = FittingPagePath(path);
  Status refused;
  if (auto page = PageIn(target, open_inputs, refused)) return page;
  const std::string folder = FolderOf(target);
  if (!documents.empty() && documents != folder) {
    // The folder takes no page at all: it goes where the workbook and the document go.
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const std::string there = InFolder(documents, name);
    Status refused_there;
    if (auto page = PageIn(FittingPagePath(there), open_inputs, refused_there)) {
      if (place) *place = PagePlace::Documents;
      return page;
    }
  }
  if (place) *place = PagePlace::Nowhere;
  // The reason names a missing folder as a create does, not as an open would.
  throw AppError(ErrorKind::InOut, refused.system_error() ? CreateErrnoReason(refused.system_error()) : refused.reason());
}

std::optional<FoundEntry> FindFirstPosix(const std::string& path) {
  std::string name = path.substr(NameStart(path));
  if (name.empty()) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FoundEntry{name, S_ISDIR(st.st_mode)};
}

}  // namespace tabelko
