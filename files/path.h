// Paths as the file layer builds them: bytes, '/' between names.
#pragma once

#include <string>
#include <string_view>

namespace tabelko {

/// |name| inside |folder|: one '/' between them, "/name" for an empty folder.
std::string InFolder(const std::string& folder, std::string_view name);

/// The folder that holds |path|: "." when it names none, "/" at the root.
std::string FolderOf(const std::string& path);

}  // namespace tabelko
