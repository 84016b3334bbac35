/*
 * Derives the folder and base name from the input path and builds the numbered candidate paths
 * from them.
 */
#include <string>

#include "files/output_file.h"
#include "files/path.h"

namespace tabelko {

OutputName OutputNameFor(const std::string& input_path) {
  if (input_path.empty()) return {".", "Tabelko"};
  OutputName name;
  name.folder = FolderOf(input_path);
  std::string file = input_path.substr(NameStart(input_path));
  size_t dot = file.rfind('.');
  name.base = (dot == std::string::npos || dot == 0) ? file : file.substr(0, dot);
  if (name.base.empty()) name.base = "Tabelko";
  return name;
}

std::string CandidatePath(const OutputName& name, std::string_view ext, int n, size_t name_max) {
  std::string suffix;
  if (n > 1) suffix = " (" + std::to_string(n) + ")";
  suffix += ext;
  // The number and the extension are fitted as one suffix, so shortening cuts the base alone.
  return InFolder(name.folder, FittingBase(name.base, suffix, name_max) + suffix);
}

}  // namespace tabelko
