// Path rules.  Every scan steps through double-byte characters, so a
// delimiter byte that is the second byte of one is never taken for a
// delimiter.  |delims| holds the platform's delimiters, the separator first
// ("\\:" on Windows, "/" on POSIX).
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace tabelko {

class FileSystem;
class Platform;

/// The prefix up to and including the last delimiter; empty without one.
std::string_view FolderPart(std::string_view path, const CodePage& cp, std::string_view delims);

/// What follows the folder part.
std::string_view FileNamePart(std::string_view path, const CodePage& cp, std::string_view delims);

/// The file name without its last extension: the default section title.
std::string DefaultTitle(std::string_view path, const CodePage& cp, std::string_view delims);

/// |path| with its last extension replaced by ".HTM" (added when it has none).
std::string HtmlPathFor(std::string_view path, const CodePage& cp, std::string_view delims);

/// The application title: the executable's file name up to its first ".",
/// every byte after the first lower-cased.
std::string ApplicationTitle(std::string_view module_path, const CodePage& cp,
                             std::string_view delims);

/// True when |path| names an existing entry that is no folder, by the
/// platform's test (FileSystem::NamesFile).
bool FileExists(FileSystem& files, const std::string& path);

/// The stored name of the last component of |path|; empty when the search
/// finds nothing.
std::string GetLongComponentName(FileSystem& files, const std::string& path);

/// |path| with every component spelled as the file system stores it.  What
/// cannot be resolved stays as written.
std::string ToLongPathName(Platform& os, std::string_view path);

}  // namespace tabelko
