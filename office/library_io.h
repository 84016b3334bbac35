// How the spreadsheet and archive libraries meet the system's files: the
// streams they are handed, the errors they leave, their reports.  Each
// system's form is in a folder of its own (office/posix/, office/win32/).
#pragma once

#include <cstdio>
#include <string>

#include "files/output_file.h"

namespace tabelko::office {

/// A stream of its own reading |fd|'s file, which the caller closes; not
/// inherited by programs started later.  nullptr when none could be had.
FILE* ReadingStream(int fd);

/// Keeps a library's |stream| from programs started later.
void KeepFromChildren(FILE* stream);

/// Whether a write to |stream| has failed.
bool StreamFailed(FILE* stream);

/// The system's error that the C library's last failed call left; 0 for none.
int LastSystemError();
/// Forgets the last error, so that a later LastSystemError tells whether a call left one.
void ClearSystemError();
/// The error of a write that failed: LastSystemError, or an I/O error where
/// the failure left none.
int FailedWriteError();
/// The user's text for |err| as LastSystemError gave it.
std::string SystemErrorReason(int err);

/// The spreadsheet library reports some failures in English on the C
/// library's standard error; the user is told in the program's own words,
/// so while this lives those lines go nowhere.
class QuietLibraryReports {
 public:
  QuietLibraryReports();
  ~QuietLibraryReports();
  QuietLibraryReports(const QuietLibraryReports&) = delete;
  QuietLibraryReports& operator=(const QuietLibraryReports&) = delete;

 private:
  FILE* saved_ = nullptr;
};

/// While this lives, the spreadsheet library opening |file|'s path to write
/// its archive reaches |file| itself, and its scratch files are made where
/// the program makes its own.  Where the library opens paths as they are,
/// nothing needs doing.
class LentToLibrary {
 public:
  explicit LentToLibrary(const PendingFile& file);
  ~LentToLibrary();
  LentToLibrary(const LentToLibrary&) = delete;
  LentToLibrary& operator=(const LentToLibrary&) = delete;
};

}  // namespace tabelko::office
