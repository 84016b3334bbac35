// Paths as the file layer builds them: bytes, '/' between names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabelko {

/// |name| inside |folder|: one separator between them ('/'; on Windows
/// '\\', unless the folder ends in '/'), "/name" ("\\name") for an empty folder.
std::string InFolder(const std::string& folder, std::string_view name);

/// The folder that holds |path|: "." when it names none, the root at the
/// root ("/"; on Windows "\\" and "C:\\" too).
std::string FolderOf(const std::string& path);

/// Where |path|'s last name starts: after its last separator ('/'; on
/// Windows '\\' too), 0 when it has none.
size_t NameStart(const std::string& path);

}  // namespace tabelko
