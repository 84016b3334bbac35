// The Windows form.  libxlsxwriter, built for MinGW-w64, opens files by
// narrow names, which reach only what the ANSI code page can spell: its
// archive through minizip's fopen64, its scratch files through tmpfileplus.
// The program is linked with both calls routed here (ld --wrap, set by
// office/CMakeLists.txt): the archive is the pending file the program made
// (hidden, wide-named), handed over by descriptor, and the scratch files are
// the file layer's, in the folder the library is given (UTF-8), hidden and
// deleted by the system when closed, however the process ends.
#include "office/library_io.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "platform/error.h"

namespace tabelko::office {

namespace {

const PendingFile* lent_file = nullptr;

}  // namespace

}  // namespace tabelko::office

extern "C" {

FILE* __real_fopen64(const char* name, const char* mode);
FILE* __real_tmpfileplus(const char* dir, const char* prefix, char** pathname, int keep);

FILE* __wrap_fopen64(const char* name, const char* mode) {
  const tabelko::PendingFile* lent = tabelko::office::lent_file;
  if (!lent || !name || lent->path() != name) return __real_fopen64(name, mode);
  const int copy = _dup(lent->fd());
  if (copy < 0) return nullptr;
  FILE* stream = _fdopen(copy, mode);
  if (!stream) _close(copy);
  return stream;
}

FILE* __wrap_tmpfileplus(const char* dir, const char* prefix, char** pathname, int keep) {
  if (!dir || pathname || keep) return __real_tmpfileplus(dir, prefix, pathname, keep);
  tabelko::Result<FILE*> file = tabelko::OpenScratchFile(dir);
  if (file.ok()) return file.value();
  // The file layer leaves the system's code as the thread's last error.
  _doserrno = GetLastError();
  errno = EACCES;
  return nullptr;
}

}  // extern "C"

namespace tabelko::office {

FILE* ReadingStream(int fd) {
  const int copy = _dup(fd);
  FILE* stream = copy >= 0 ? _fdopen(copy, "rb") : nullptr;
  if (!stream && copy >= 0) _close(copy);
  return stream;
}

// The file layer's handles are made uninheritable already.
void KeepFromChildren(FILE*) {}

bool StreamFailed(FILE* stream) { return std::ferror(stream) != 0; }

// The C library keeps the Windows code behind its errno in _doserrno; a
// failure it found by itself has only errno.
int LastSystemError() {
  if (_doserrno != 0) return static_cast<int>(_doserrno);
  if (errno == ENOSPC) return ERROR_DISK_FULL;
  return errno != 0 ? ERROR_WRITE_FAULT : 0;
}

void ClearSystemError() {
  errno = 0;
  _doserrno = 0;
}

int FailedWriteError() {
  const int err = LastSystemError();
  return err != 0 ? err : ERROR_WRITE_FAULT;
}

std::string SystemErrorReason(int err) { return FileFailureText(static_cast<uint32_t>(err)); }

// A program without a console has no standard error to keep clean, and the
// C library's stderr cannot be swapped here: nothing to do.
QuietLibraryReports::QuietLibraryReports() = default;
QuietLibraryReports::~QuietLibraryReports() = default;

LentToLibrary::LentToLibrary(const PendingFile& file) { lent_file = &file; }
LentToLibrary::~LentToLibrary() { lent_file = nullptr; }

}  // namespace tabelko::office
