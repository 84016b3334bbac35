// Loaded into the program with LD_PRELOAD by fault_test.py, it gives the
// program the file system a case asks for, by the words in TABELKO_SHIM:
//   no-tmpfile    open(O_TMPFILE) fails, as where files cannot be unnamed
//   no-links      link() fails, as where files have one name only
//   no-renameat2  renameat2() fails, as on a kernel or file system without it
//   race          another program makes the final name of a workbook or a
//                 document just before the rename that would give it
//   alter-rows    the first piece of a sheet's rows read through stdio (the
//                 spreadsheet library copying its scratch data into the
//                 archive) has one end tag changed, before it is deflated
// and holds the program still (SIGSTOP) at a moment of the run that does not
// depend on its speed, for the case to act on it then:
//   stop-locked   once it holds the lock on its input
//   stop-hidden   once it has made its TABELKO_SHIM_STOP_AT-th hidden file
// or changes its input, the file TABELKO_SHIM_INPUT, as another program
// would, right after the program's TABELKO_SHIM_CHANGE_AT-th read of it:
//   input-emptied    emptied
//   input-rewritten  rewritten with other bytes of the same length, its
//                    modification time a second later
//   input-replaced   replaced by a new file of the same bytes and times
//   input-grown      a line added at its end
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool Wanted(const char* word) {
  const char* words = std::getenv("TABELKO_SHIM");
  return words && std::strstr(words, word);
}

template <class Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);

int OpenUnlessUnnamed(const char* name, const char* path, int flags, va_list args) {
  mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
  if (Wanted("no-tmpfile") && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return Real<OpenFunction>(name)(path, flags, mode);
}

// Once: the file another program puts at |to|, when it names a workbook or
// a document.
void Race(const char* to) {
  static bool done = false;
  std::string_view name(to);
  if (done || !Wanted("race") || !(name.ends_with(".xlsx") || name.ends_with(".docx"))) return;
  done = true;
  int fd = Real<OpenFunction>("open")(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return;
  static const char kText[] = "another program's file\n";
  if (::write(fd, kText, sizeof kText - 1) < 0) ::perror("fault_shim");
  ::close(fd);
}

// Counts a hidden file made, and stops at the one asked for.
int HiddenMade(int fd) {
  static int made = 0;
  const char* at = std::getenv("TABELKO_SHIM_STOP_AT");
  if (fd >= 0 && Wanted("stop-hidden") && at && ++made == std::atoi(at)) ::raise(SIGSTOP);
  return fd;
}

using ReadFunction = ssize_t (*)(int, void*, size_t);

// The whole of the file at |path|, read through the real read().
std::string Contents(const char* path) {
  std::string text;
  int fd = Real<OpenFunction>("open")(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[1 << 16];
  for (ssize_t n; (n = Real<ReadFunction>("read")(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(fd);
  return text;
}

void Check(bool done) {
  if (!done) ::perror("fault_shim");
}

// The change a case asks for, made to the input at |path|.
void ChangeInput(const char* path) {
  struct stat was {};
  Check(::stat(path, &was) == 0);
  if (Wanted("input-emptied")) {
    Check(::truncate(path, 0) == 0);
  } else if (Wanted("input-rewritten")) {
    std::string text = Contents(path);
    for (char& c : text) {
      if (c >= '0' && c <= '9') c = c == '9' ? '0' : static_cast<char>(c + 1);
    }
    int fd = Real<OpenFunction>("open")(path, O_WRONLY | O_CLOEXEC);
    Check(fd >= 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
    // The clock is an input of the case: the new version is a second younger.
    struct timespec times[2] = {was.st_atim, was.st_mtim};
    times[1].tv_sec += 1;
    Check(::futimens(fd, times) == 0);
    ::close(fd);
  } else if (Wanted("input-replaced")) {
    std::string text = Contents(path);
    std::string fresh = std::string(path) + ".new";
    int fd = Real<OpenFunction>("open")(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    Check(fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
    struct timespec times[2] = {was.st_atim, was.st_mtim};
    Check(::futimens(fd, times) == 0);
    ::close(fd);
    Check(Real<int (*)(const char*, const char*)>("rename")(fresh.c_str(), path) == 0);
  } else if (Wanted("input-grown")) {
    int fd = Real<OpenFunction>("open")(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    static const char kLine[] = "added,1\r\n";
    Check(fd >= 0 && ::write(fd, kLine, sizeof kLine - 1) == static_cast<ssize_t>(sizeof kLine - 1));
    ::close(fd);
  }
}

// Counts the reads of the input, and changes it after the one asked for.
void InputRead(int fd) {
  static int reads = 0;
  const char* path = std::getenv("TABELKO_SHIM_INPUT");
  const char* at = std::getenv("TABELKO_SHIM_CHANGE_AT");
  if (!path || !at) return;
  struct stat read_from {};
  struct stat input {};
  if (::fstat(fd, &read_from) != 0 || ::stat(path, &input) != 0) return;
  if (read_from.st_dev != input.st_dev || read_from.st_ino != input.st_ino) return;
  if (++reads == std::atoi(at)) ChangeInput(path);
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t size) {
  ssize_t n = Real<ReadFunction>("read")(fd, buffer, size);
  if (n > 0) {
    int err = errno;
    InputRead(fd);
    errno = err;
  }
  return n;
}

int mkostemp(char* name, int flags) { return HiddenMade(Real<int (*)(char*, int)>("mkostemp")(name, flags)); }

int mkostemp64(char* name, int flags) { return HiddenMade(Real<int (*)(char*, int)>("mkostemp64")(name, flags)); }

int flock(int fd, int operation) {
  int result = Real<int (*)(int, int)>("flock")(fd, operation);
  if (result == 0 && (operation & LOCK_EX) && Wanted("stop-locked")) ::raise(SIGSTOP);
  return result;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = OpenUnlessUnnamed("open", path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = OpenUnlessUnnamed("open64", path, flags, args);
  va_end(args);
  return fd;
}

int link(const char* from, const char* to) {
  if (Wanted("no-links")) {
    errno = EPERM;
    return -1;
  }
  return Real<int (*)(const char*, const char*)>("link")(from, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  if (Wanted("no-renameat2")) {
    errno = EINVAL;
    return -1;
  }
  Race(to);
  return Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(from_dir, from, to_dir, to,
                                                                                    flags);
}

int rename(const char* from, const char* to) {
  Race(to);
  return Real<int (*)(const char*, const char*)>("rename")(from, to);
}

size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
  const size_t read = Real<size_t (*)(void*, size_t, size_t, FILE*)>("fread")(buffer, size, count, stream);
  static bool altered = false;
  if (!altered && Wanted("alter-rows") && read > 0) {
    char* bytes = static_cast<char*>(buffer);
    std::string_view piece(bytes, read * size);
    const size_t at = piece.find("</row>");
    if (at != std::string_view::npos) {
      bytes[at + 4] = 'x';  // </rox>
      altered = true;
    }
  }
  return read;
}

}  // extern "C"
