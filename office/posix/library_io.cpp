// The POSIX form: the libraries open paths as they are; errors are errno.
#include "office/library_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errno_text.h"

namespace tabelko::office {

namespace {

// A stream that takes every write and keeps nothing; no descriptor behind it.
FILE* DiscardingStream() {
  static FILE* const stream = [] {
    cookie_io_functions_t io{};
    io.write = [](void*, const char*, size_t size) -> ssize_t { return static_cast<ssize_t>(size); };
    return ::fopencookie(nullptr, "w", io);
  }();
  return stream;
}

}  // namespace

FILE* ReadingStream(int fd) {
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FILE* stream = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
  if (!stream && copy >= 0) ::close(copy);
  return stream;
}

void KeepFromChildren(FILE* stream) {
  if (stream) ::fcntl(::fileno(stream), F_SETFD, FD_CLOEXEC);
}

bool StreamFailed(FILE* stream) { return ferror_unlocked(stream) != 0; }

int LastSystemError() { return errno; }
void ClearSystemError() { errno = 0; }
int FailedWriteError() {
  const int err = LastSystemError();
  return err != 0 ? err : EIO;
}
std::string SystemErrorReason(int err) { return ErrnoReason(err); }

// Only the stream is swapped (the C library lets a program set stderr),
// never descriptor 2: that stays what it was for the progress line and for
// whatever else the process holds there.  No other thread writes through
// stderr while the library runs.
QuietLibraryReports::QuietLibraryReports() : saved_(stderr) {
  FILE* quiet = DiscardingStream();
  if (!quiet) return;
  std::fflush(stderr);
  stderr = quiet;
}

QuietLibraryReports::~QuietLibraryReports() { stderr = saved_; }

LentToLibrary::LentToLibrary(const PendingFile&) {}
LentToLibrary::~LentToLibrary() = default;

}  // namespace tabelko::office
