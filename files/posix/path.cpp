/*
 * Builds and splits paths by their text alone, without asking the file system.
 */
#include "files/path.h"

namespace tabelko {

std::string InFolder(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // A slash at index 0 is the root itself, so "/a" gives "/" and not "".
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

size_t NameStart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace tabelko
