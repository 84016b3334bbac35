// The built-in spreadsheet and document servers on a PC where Excel or Word
// is not installed: they stand in for the ProgID that nothing is registered
// for, and save their files beside the input at the end of the run.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "office/office.h"
#include "platform/platform.h"

namespace tabelko::win32 {

class BuiltInServers : public OfficeHost {
 public:
  /// Boxes and the opening of saved files go through |platform|.
  explicit BuiltInServers(Platform& platform) : platform_(platform) {}
  BuiltInServers(const BuiltInServers&) = delete;
  BuiltInServers& operator=(const BuiltInServers&) = delete;

  /// A server's application object for |prog_id|; nullptr for a ProgID
  /// that has no built-in server.
  std::shared_ptr<AutoObject> Create(std::string_view prog_id);
  /// The run's input (UTF-8): files are named after it, beside it.
  void SetInputPath(const std::string& input_path);
  /// What is saved from now on is called incomplete.
  void SetRunFailed();
  /// Saves every file not saved yet; false when one could not be.  Each
  /// failure has had its box.
  bool Shutdown();

  void ShowMessage(std::string_view utf8) override { platform_.ShowMessage(utf8); }
  void OpenDocument(const std::string& path) override { platform_.OpenDocument(path); }

 private:
  Platform& platform_;
  std::string input_path_;
  bool run_failed_ = false;
  std::unique_ptr<OfficeServers> servers_;  ///< made when first needed
};

}  // namespace tabelko::win32
