// The built-in automation servers of POSIX systems, as the host calls them:
// a spreadsheet server and a document server that save real .xlsx and .docx
// files beside the input at the end of the run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "office/office_host.h"
#include "platform/automation.h"

namespace tabelko {

namespace office {
class ServerContext;
}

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
