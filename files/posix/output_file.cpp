#include "files/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <fcntl.h>
#include <langinfo.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/interrupt_cleanup.h"
#include "files/path.h"
#include "files/posix/signals_held.h"
#include "files/spool.h"
#include "platform/codepage.h"
#include "platform/errno_text.h"

namespace tabelko {

namespace {

constexpr int kMaxCandidates = 10000;

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An O_TMPFILE file in |folder| that can also be opened by path; -1 with
// errno set when the system or the file system refuses one.
int OpenUnnamed(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  // Libraries reopen it through /proc, which has to be there.
  if (::access(FdPath(fd).c_str(), W_OK) != 0) {
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// Links |from| (an open descriptor or a path) to |to| without replacing
// anything.
Status LinkUnnamed(int fd, const std::string& to) {
  // AT_EMPTY_PATH needs a capability; the /proc link works for everyone.
  if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return {};
  if (errno != ENOENT && errno != EPERM) return Status::FromErrno(errno);
  if (::linkat(AT_FDCWD, FdPath(fd).c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
  return Status::FromErrno(errno);
}

bool Unsupported(int err) { return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }

Status LinkNamed(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return {};
  int err = errno;
  if (!Unsupported(err)) return Status::FromErrno(err);
  // File systems without hard links: a rename that refuses to replace.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  err = errno;
  if (err != EINVAL && !Unsupported(err)) return Status::FromErrno(err);
  // The last resort, where the file system has neither: a check, then the
  // rename.  A file another program makes in between would be replaced.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return Status::FromErrno(EEXIST);
  return ::rename(from.c_str(), to.c_str()) == 0 ? Status() : Status::FromErrno(errno);
}

// A hidden name that no other file of |folder| is likely to have.
std::string HiddenName(const std::string& folder) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
    // Without entropy yet: the process and the clock set them apart.
    uint64_t mix = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(::clock());
    for (unsigned char& c : random) c = static_cast<unsigned char>(mix >>= 7);
  }
  std::string name = ".tabelko-";
  for (unsigned char c : random) name += kLetters[c % (sizeof kLetters - 1)];
  return InFolder(folder, name);
}

}  // namespace

unsigned NewFileMode(bool program) {
  // Read once: the umask can only be read by setting it, which would leave
  // a moment in which another thread's new file had no mask at all.
  static const mode_t mask = [] {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
  }();
  return (program ? 0777 : 0666) & ~mask;
}

size_t NameMax(const std::string& folder) {
  long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<size_t>(max) : NAME_MAX;
}

std::string FittingBase(std::string_view base, std::string_view suffix, size_t name_max) {
  if (suffix.size() >= name_max || base.size() <= name_max - suffix.size()) return std::string(base);
  const size_t room = name_max - suffix.size();
  // The characters are those the program reads names in: the C locale's
  // names are read as UTF-8, though its mbrlen sees single bytes.
  const bool utf8 = CharsetReadAsUtf8(::nl_langinfo(CODESET));
  std::mbstate_t state{};
  size_t end = 0;
  while (end < base.size()) {
    size_t n = utf8 ? Utf8CharLength(base, end) : std::mbrlen(base.data() + end, base.size() - end, &state);
    if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      // A byte that starts no character of the set stands for itself.
      n = 1;
      state = std::mbstate_t{};
    }
    if (end + n > room) break;
    end += n;
  }
  return end == 0 ? std::string(base) : std::string(base.substr(0, end));
}

std::string TempFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

PendingFile::PendingFile(int fd, std::string folder, std::string path, bool hidden)
    : fd_(fd), folder_(std::move(folder)), path_(std::move(path)), hidden_(hidden) {
  if (hidden_) cleanup_slot_ = RemoveOnInterrupt(path_);
}

PendingFile::~PendingFile() {
  if (hidden_ && !published_) ::unlink(path_.c_str());
  Forget(cleanup_slot_);
  ::close(fd_);
}

Result<std::unique_ptr<PendingFile>> PendingFile::Create(const std::string& folder) {
  int fd = OpenUnnamed(folder);
  if (fd >= 0) return std::unique_ptr<PendingFile>(new PendingFile(fd, folder, FdPath(fd), false));
  return CreateHidden(folder);
}

Result<std::unique_ptr<PendingFile>> PendingFile::CreateHidden(const std::string& folder) {
  std::string path = InFolder(folder, ".tabelko-XXXXXX");
  // Made and watched with no signal in between.
  SignalsHeld held;
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return Status::Failure(CreateErrnoReason(errno));
  if (::fchmod(fd, NewFileMode()) != 0) {
    Status failed = Status::FromErrno(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return failed;
  }
  return std::unique_ptr<PendingFile>(new PendingFile(fd, folder, std::move(path), true));
}

Status PendingFile::TakeName(const std::string& candidate) {
  if (!hidden_) return LinkUnnamed(fd_, candidate);
  Status linked = LinkNamed(path_, candidate);
  if (linked.ok()) {
    published_ = true;
    ::unlink(path_.c_str());  // when it was linked rather than renamed
  }
  return linked;
}

Result<std::string> PendingFile::Publish(const std::string& base, std::string_view ext) {
  if (published_) return Status::FromErrno(EALREADY);
  // What the name will point at must be on the disk first.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return Status::FromErrno(errno);
  OutputName name{folder_, base};
  const size_t name_max = NameMax(folder_);
  Status taken = Status::FromErrno(EEXIST);
  for (int n = 1; n <= kMaxCandidates && taken.system_error() == EEXIST; ++n) {
    std::string candidate = CandidatePath(name, ext, n, name_max);
    taken = TakeName(candidate);
    if (taken.ok()) {
      published_ = true;
      return candidate;
    }
  }
  return taken;
}

Status PendingFile::Replace(const std::string& path) {
  if (published_) return Status::FromErrno(EALREADY);
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return Status::FromErrno(errno);
  if (hidden_) {
    if (::rename(path_.c_str(), path.c_str()) != 0) return Status::FromErrno(errno);
    published_ = true;
    return {};
  }
  // An unnamed file cannot be renamed: it takes a hidden name first, watched
  // like any hidden file, and that name is moved over the old one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string hidden = HiddenName(folder_);
    int slot = RemoveOnInterrupt(hidden);
    Status moved = LinkUnnamed(fd_, hidden);
    if (moved.system_error() == EEXIST) {
      Forget(slot);
      continue;
    }
    if (moved.ok() && ::rename(hidden.c_str(), path.c_str()) != 0) {
      moved = Status::FromErrno(errno);
      ::unlink(hidden.c_str());
    }
    Forget(slot);
    if (!moved.ok()) return moved;
    published_ = true;
    return {};
  }
  return Status::FromErrno(EEXIST);
}

Status ReplaceFileWhole(const std::string& path, std::string_view bytes, unsigned mode) {
  auto file = PendingFile::Create(FolderOf(path));
  if (!file.ok()) return file.status();
  if (Status written = WriteAll(file.value()->fd(), bytes); !written.ok()) return written;
  if (::fchmod(file.value()->fd(), static_cast<mode_t>(mode)) != 0) return Status::FromErrno(errno);
  return file.value()->Replace(path);
}

Status CopyContents(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) < 0 || ::lseek(to, 0, SEEK_SET) < 0 || ::ftruncate(to, 0) != 0) {
    return Status::FromErrno(errno);
  }
  static char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::FromErrno(errno);
    if (n == 0) return {};
    if (Status written = WriteAll(to, std::string_view(buffer, static_cast<size_t>(n))); !written.ok()) return written;
  }
}

Result<FILE*> OpenScratchFile(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Named for an instant only, in which no signal ends the process.
    std::string path = InFolder(folder, ".tabelko-XXXXXX");
    SignalsHeld held;
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return Status::FromErrno(errno);
    ::unlink(path.c_str());
  }
  FILE* file = ::fdopen(fd, "w+b");
  if (!file) {
    Status failed = Status::FromErrno(errno);
    ::close(fd);
    return failed;
  }
  return file;
}

}  // namespace tabelko
