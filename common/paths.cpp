/*
 * Splits paths into folder, name and extension, and respells them as the file system stores them.
 * FileNamePart and the two title functions rest on FolderPart, which cuts after the last delimiter
 * that CodePage finds. ToLongPathName recurses from the last component to the root and builds its
 * result on the way back.
 */
#include "common/paths.h"

#include "platform/ascii.h"
#include "platform/platform.h"

namespace tabelko {

std::string_view FolderPart(std::string_view path, const CodePage& cp, std::string_view delims) {
  size_t last = cp.FindLastOf(path, delims);
  return last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
}

std::string_view FileNamePart(std::string_view path, const CodePage& cp, std::string_view delims) {
  return path.substr(FolderPart(path, cp, delims).size());
}

std::string DefaultTitle(std::string_view path, const CodePage& cp, std::string_view delims) {
  std::string_view name = FileNamePart(path, cp, delims);
  size_t dot = cp.FindLastOf(name, ".");
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string HtmlPathFor(std::string_view path, const CodePage& cp, std::string_view delims) {
  std::string stops(delims);
  stops += '.';
  // Searching for the dot and the delimiters together tells an extension from a dot in a folder:
  // in "C:\x.d\list" the last hit is the backslash, so ".HTM" is appended.
  size_t last = cp.FindLastOf(path, stops);
  bool has_extension = last != std::string_view::npos && path[last] == '.';
  return std::string(has_extension ? path.substr(0, last) : path) + ".HTM";
}

std::string ApplicationTitle(std::string_view module_path, const CodePage& cp,
                             std::string_view delims) {
  std::string_view name = FileNamePart(module_path, cp, delims);
  std::string title(name.substr(0, name.find('.')));
  // The first byte keeps its case; trail bytes of double-byte characters are
  // not letters and stay as they are.
  for (size_t i = 0; i < title.size(); i += cp.CharLength(title, i)) {
    char& c = title[i];
    if (i > 0) c = AsciiLower(c);
  }
  return title;
}

bool FileExists(FileSystem& files, const std::string& path) { return files.NamesFile(path); }

std::string GetLongComponentName(FileSystem& files, const std::string& path) {
  auto entry = files.FindFirst(path);
  return entry ? entry->name : std::string();
}

namespace {

void AppendLongForm(Platform& os, std::string_view p, std::string& result) {
  const CodePage& cp = os.AnsiCodePage();
  std::string_view delims = os.PathDelimiters();
  if (p.empty()) return;
  // Drops one trailing separator but keeps a drive's colon, which is not first in |delims|; "C:\"
  // becomes "C:", which then ends the recursion below.
  if (delims.find(p.back()) == 0 && cp.FindLastOf(p, delims) == p.size() - 1) p.remove_suffix(1);
  if (p.size() <= 2) {
    result += p;
    return;
  }
  std::string_view folder = FolderPart(p, cp, delims);
  AppendLongForm(os, folder, result);
  std::string name = GetLongComponentName(os, std::string(p));
  if (name.empty()) {
    // A miss overwrites what was resolved so far, so "C:\PROGRA~1\missing.txt" comes back with its
    // short folder name too.
    result.assign(p);
  } else if (folder.empty()) {
    result = name;  // a relative path has no root to hang the name on
  } else {
    result += delims.front();
    result += name;
  }
}

}  // namespace

std::string ToLongPathName(Platform& os, std::string_view path) {
  std::string result;
  AppendLongForm(os, path, result);
  return result;
}

}  // namespace tabelko
