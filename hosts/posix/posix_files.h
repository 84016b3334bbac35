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

std::unique_ptr<ReadableFile> OpenPosixInput(const std::string& path,
                                             std::shared_ptr<std::set<PosixPlatform::FileId>> open_inputs);
std::unique_ptr<WritableFile> CreatePosixOutput(const std::string& path,
                                                const std::set<PosixPlatform::FileId>& open_inputs);
std::optional<FoundEntry> FindFirstPosix(const std::string& path);

}  // namespace tabelko
