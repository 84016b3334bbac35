// The built-in automation servers of POSIX systems: a spreadsheet server and
// a document server that save real .xlsx and .docx files beside the input
// at the end of the run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation.h"
#include "platform/codepage.h"

namespace tabelko {

namespace office {
class ServerContext;
}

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

/// The built-in automation servers, by ProgID without regard to case.  The
/// host must outlive every application object handed out.  Workbooks and
/// documents are written at Shutdown alone: letting go of their objects,
/// or of the servers, writes nothing.
class OfficeServers {
 public:
  explicit OfficeServers(OfficeHost& host);
  ~OfficeServers();
  OfficeServers(const OfficeServers&) = delete;
  OfficeServers& operator=(const OfficeServers&) = delete;

  /// The run's input path (long form, bytes of the locale's code page); output is named after it.
  void SetInputPath(const std::string& input_path);
  /// A new application object for "excel.application" / "word.application"; nullptr for any other ProgID.
  std::shared_ptr<AutoObject> Create(std::string_view prog_id);
  /// The run ended on the general error path: what is saved from now on is
  /// called incomplete, in a message and in Saved().
  void SetRunFailed();
  /// The one save point, at the end of the run (after the program released
  /// its handles): saves every workbook and document not saved yet, hands
  /// those of a visible application to the host and shows each failed save.
  /// False when a save failed.
  bool Shutdown();
  /// Every file saved so far, in the order saved.
  const std::vector<SavedDocument>& Saved() const;

 private:
  std::shared_ptr<office::ServerContext> context_;
};

}  // namespace tabelko
