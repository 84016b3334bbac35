// Files on POSIX with the sharing guarantees of the program: the input may
// be read by others but not written, the page may be read but not written,
// and the page is never created over the input.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>

#include "platform/error.h"
#include "platform/platform.h"
#include "hosts/posix/posix_platform.h"

namespace tabelko {

/// The file failure of |err| (an errno value), with the user's text for it.
AppError FileErrorFromErrno(int err);

/// The input, refused at once when it is no regular file or when another run
/// holds it (flock, so any name of the file counts).  With |run_lock|, that
/// receives a descriptor of the same open file, which keeps the lock after
/// the input is closed, until the caller closes it.
///
/// At its end the input must still be the file |path| names, with the size
/// and modification time it had when opened: else reading it fails with
/// InputChanged, since what was read may be part of two versions.
std::unique_ptr<ReadableFile> OpenPosixInput(const std::string& path,
                                             std::shared_ptr<std::set<PosixPlatform::FileId>> open_inputs,
                                             int* run_lock = nullptr);
/// Throws the failure InputChanged when the input open at |fd| has another
/// size or modification time than |opened|, or |path| names another file now.
void CheckInputUnchanged(int fd, const std::string& path, const struct stat& opened);
/// Where the page went.
enum class PagePlace {
  Beside,     ///< at the path asked for (its name perhaps shortened)
  Documents,  ///< in the documents folder, the input's folder taking no page
  Nowhere,    ///< no folder took it: the failure thrown is that refusal
};

/// The page for |path|, built aside and published when closed: renamed over
/// the old page, or written over it in place where the folder refuses new
/// files (or replacing its files) but the old page may be written.  Where no
/// page may be written in the folder, in |documents| instead (empty: none).
std::unique_ptr<WritableFile> CreatePosixOutput(const std::string& path,
                                                const std::set<PosixPlatform::FileId>& open_inputs,
                                                const std::string& documents = {}, PagePlace* place = nullptr);
/// The entry |path| names (through a symbolic link), by that name alone: a
/// wildcard is a character like any other.
std::optional<FoundEntry> FindFirstPosix(const std::string& path);

}  // namespace tabelko
