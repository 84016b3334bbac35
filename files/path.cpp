/*
 * Joins folder and name, adding '/' unless the folder already ends in one.
 */
#include "files/path.h"

namespace tabelko {

std::string InFolder(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
}

}  // namespace tabelko
