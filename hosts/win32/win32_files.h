// Files opened with CreateFileW (paths in UTF-8), shared for reading only.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tabelko::win32 {

/// Opens an existing file for reading.  Throws FileError(GetLastError()).
std::unique_ptr<ReadableFile> OpenFileForReading(const std::string& path);

/// Starts the file that replaces |path| when closed: built in a temporary
/// file in |folder| (empty for the current one), buffered, and moved over
/// |path| (MoveFileExW, replacing, written through) only when whole; dropped
/// when not closed.  |path| is checked first: a file held elsewhere in a
/// conflicting way, or what is no file on a disk, is refused before anything
/// is written.  Throws FileError(GetLastError()), or FileError(112) for a
/// short write.
std::unique_ptr<WritableFile> CreateFileForWriting(const std::string& path, const std::string& folder);

}  // namespace tabelko::win32
