// What the built-in servers need from the host that runs them: its side of
// the seam (messages, progress, opening a saved file), and what it is told of
// each file saved.
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace tabelko {

/// What the built-in servers need from the platform.
class OfficeHost {
 public:
  virtual ~OfficeHost() = default;
  virtual void ShowMessage(std::string_view utf8) = 0;     // simple message box
  /// A simple message about the file |path| (bytes of the file system's code page).
  virtual void ShowMessageAbout(const std::string& path, std::string_view utf8) {
    ShowMessage(PathToUtf8(path) + ": " + std::string(utf8));
  }
  /// The document |name| (the output's file name, without the " (2)" a taken
  /// name adds) is being saved: |percent| of it done, or -1 while that cannot
  /// be known.  Told again as the percentage grows.
  virtual void ShowSaving(const std::string& /*name*/, int /*percent*/) {}
  virtual void OpenDocument(const std::string& path) = 0;  // xdg-open when a graphical session is present (the host decides)
  /// A path (bytes of the file system's code page) as UTF-8 text for a
  /// message; what does not convert shows as U+FFFD.
  virtual std::string PathToUtf8(const std::string& path) const { return WideToUtf8(Utf8ToWide(path)); }
  /// Where a document goes when the input's folder cannot take it; empty for nowhere.
  virtual std::string DocumentsFolder() { return {}; }
};

/// A file the servers saved, under the path built from the input's.
struct SavedDocument {
  enum class Kind { Workbook, Document };
  Kind kind;
  std::string path;
  bool incomplete = false;  ///< saved after the run failed, as far as it got
};

}  // namespace tabelko
