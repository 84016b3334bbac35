/*
 * Builds a title from a path's file name, one code-page character at a time.
 */
#include "platform/win32/app_title.h"

namespace tabelko::win32 {

std::string ApplicationTitle(std::string_view module_path, const CodePage& cp) {
  // In Shift_JIS a trail byte can equal the backslash, so a plain byte search could cut inside a
  // character.
  size_t delimiter = cp.FindLastOf(module_path, "\\:");
  std::string_view name = delimiter == std::string_view::npos ? module_path : module_path.substr(delimiter + 1);
  std::string title;
  for (size_t i = 0; i < name.size();) {
    size_t length = cp.CharLength(name, i);
    if (length == 1 && name[i] == '.') break;
    for (size_t k = 0; k < length; ++k) {
      char c = name[i + k];
      if (length == 1 && i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      title += c;
    }
    i += length;
  }
  return title;
}

}  // namespace tabelko::win32
