// A run over the recording automation server, for the writers' tests.
#pragma once

#include <string>
#include <vector>

#include "Project1/run_state.h"
#include "platform/fake/recording_server.h"
#include "platform/platform.h"

namespace tabelko {

/// A platform whose automation objects come from a recording server and
/// whose message boxes are logged.  Bytes are UTF-8.
class RecordingPlatform : public Platform {
 public:
  RecordingServer server;
  std::vector<std::string> messages;

  const CodePage& AnsiCodePage() const override { return cp_; }
  std::u16string ToWide(std::string_view ansi) const override { return Utf8ToWide(ansi); }
  std::string FromWide(std::u16string_view wide) const override { return WideToUtf8(wide); }

  std::string_view PathDelimiters() const override { return "/"; }
  std::vector<std::string> Arguments() override { return {}; }
  std::string ModuleFileName() override { return "/opt/tabelko"; }
  void SetInputPath(const std::string&) override {}
  bool Shutdown() override { return true; }
  std::optional<FoundEntry> FindFirst(const std::string&) override { return std::nullopt; }
  std::unique_ptr<ReadableFile> OpenInput(const std::string&) override { return nullptr; }
  std::unique_ptr<WritableFile> CreateOutput(const std::string&) override { return nullptr; }
  bool RemoveFile(const std::string&) override { return false; }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  void ShowErrorBox(std::string_view text) override { messages.emplace_back(text); }
  bool Confirm(std::string_view) override { return false; }
  void OpenDocument(const std::string&) override {}
  std::string DesktopFolderPath() override { return {}; }
  bool SaveShellLink(const ShellLinkFields&) override { return false; }
  AutoHandle CreateAutomationObject(std::string_view prog_id) override {
    return server.CreateHandle(prog_id, this);
  }

 private:
  CodePage cp_ = CodePage::SingleByte();
};

/// A run state with the section defaults, titled "data".
struct WriterRun {
  RecordingPlatform os;
  RunState run{os};

  WriterRun() {
    TSysDat& s = run.SysDat;
    s.TITLE_SHOW = true;
    s.TITLE_NAME = "data";
    s.HEADER_TYPE = 1;
    s.HEADER_SHOW = true;
    s.HEADER_COLOR = 40;
    s.DATA_FIT = false;
    s.DATA_AUTO = true;
    s.DATA_SHOW = true;
  }
  std::string Transcript() const { return os.server.Transcript(); }
};

}  // namespace tabelko
