// Paths as the file layer builds them: bytes, '/' between names.
#pragma once

#include <string>
#include <string_view>

namespace tabelko {

/// |name| inside |folder|: one '/' between them, "/name" for an empty folder.
std::string InFolder(const std::string& folder, std::string_view name);

}  // namespace tabelko
