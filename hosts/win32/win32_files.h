// Files opened with CreateFileW (paths in UTF-8), shared for reading only.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tabelko::win32 {

/// Opens an existing file for reading.  Throws FileError(GetLastError()).
std::unique_ptr<ReadableFile> OpenFileForReading(const std::string& path);

/// Creates or empties a file for writing, buffering the output.  Throws
/// FileError(GetLastError()), or FileError(112) for a short write.
std::unique_ptr<WritableFile> CreateFileForWriting(const std::string& path);

}  // namespace tabelko::win32
