// Files on POSIX with the sharing guarantees of the program: the input may
// be read by others but not written, the page may be read but not written,
// and the page is never created over the input.
#pragma once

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
std::unique_ptr<ReadableFile> OpenPosixInput(const std::string& path,
                                             std::shared_ptr<std::set<PosixPlatform::FileId>> open_inputs,
                                             int* run_lock = nullptr);
std::unique_ptr<WritableFile> CreatePosixOutput(const std::string& path,
                                                const std::set<PosixPlatform::FileId>& open_inputs);
std::optional<FoundEntry> FindFirstPosix(const std::string& path);

}  // namespace tabelko
