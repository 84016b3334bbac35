// An in-memory platform for tests: files in a map, scripted dialog answers
// and failures, and a log of everything the core asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/platform.h"

namespace tabelko {

/// File managers' menus in memory: which entries are present, which menus
/// refuse a change, and a log of what was asked.
class FakeSendToMenus : public SendToMenus {
 public:
  struct Menu {
    MenuEntry entry;
    bool present = false;
    std::string failure;  ///< a change of this menu fails with it when set
  };
  bool have_place = true;
  std::vector<Menu> menus;
  std::vector<std::string> log;  ///< "present", "add all: PROGRAM", "remove all"

  bool HavePlace() override { return have_place; }
  std::vector<MenuEntry> Present() override;
  std::vector<MenuChange> AddAll(const std::string& program) override;
  std::vector<MenuChange> RemoveAll() override;

 private:
  std::vector<MenuChange> Turn(bool to_present);
};

/// The shortcuts of Windows' shell under either rules for paths, so the
/// shortcut setup is tested on every platform; the file managers' menus
/// only when |menus| is set.
class FakePlatform : public Platform, public ShellLinks {
 public:
  /// Windows rules ("\\:" delimiters) or POSIX rules ("/"), in |cp|.
  enum class Paths { Windows, Posix };
  explicit FakePlatform(CodePage cp = CodePage::SingleByte(), Paths paths = Paths::Windows);

  // Test set-up.
  std::vector<std::string> args;
  std::string module_file_name = "C:\\Tools\\Tabelko.exe";
  std::string desktop_folder;
  std::vector<bool> confirm_answers;  ///< taken in order; false once used up
  /// The file managers' menus, as on POSIX; none: the SendTo folder beside
  /// the desktop, as on Windows.
  std::optional<FakeSendToMenus> menus;
  /// What LoneLineFeedEndsLine() gives: true for POSIX text files.
  bool lone_lf_ends_line = false;
  /// What LegacyInputCodec() gives; the platform's own code page when null.
  const TextCodec* legacy_input = nullptr;
  /// Thrown by SaveShellLink, as when the link object cannot be created.
  std::optional<AppError> link_object_error;
  /// Stored names by path, compared without regard to letter case as
  /// Windows does; a trailing "\" on a key marks a folder.
  void AddFile(const std::string& path, std::string contents = {});
  void AddFolder(const std::string& path);
  /// The stored name that a search for |path| gives, when it differs from
  /// the path's last component (short names, other letter case).
  void AddAlias(const std::string& path, const std::string& stored_name);
  /// Makes opening |path| fail with |code| (5 denied, 32 held elsewhere...).
  void FailOpen(const std::string& path, uint32_t code);
  /// The disk takes only |bytes| more bytes of output.
  void LimitDisk(size_t bytes) { disk_left_ = bytes; }
  /// Automation servers by ProgID (any letter case).
  using Factory = std::function<AutoHandle(const TextCodec*)>;
  void RegisterServer(const std::string& prog_id, Factory factory);

  // Results.
  std::string Contents(const std::string& path) const;
  bool Exists(const std::string& path) const;
  /// "message: ...", "error box: ...", "confirm: ...", "create output: ...",
  /// "publish output: ...", "discard output: ...", "run failed", ...
  std::vector<std::string> log;
  std::vector<std::string> messages;
  std::vector<std::string> error_boxes;
  /// The file of every message and error box about one, "path" or
  /// "path:line", in order.
  std::vector<std::string> places;
  std::vector<std::string> reported;  ///< every line of every ReportChanges, in order
  int reports = 0;                    ///< how many times ReportChanges was called
  std::string input_path_told;
  std::vector<bool> first_section_shown;  ///< every SetFirstSectionShown, in order
  std::vector<WiderLines> wider_lines;    ///< every NoteMoreFieldsThanHeader, in order

  // Platform.
  std::string_view PathDelimiters() const override;
  bool LoneLineFeedEndsLine() const override { return lone_lf_ends_line; }
  const TextCodec& LegacyInputCodec() const override { return legacy_input ? *legacy_input : *this; }
  const CodePage& AnsiCodePage() const override { return cp_; }
  std::u16string ToWide(std::string_view ansi) const override;
  std::string FromWide(std::u16string_view wide) const override;
  std::vector<std::string> Arguments() override { return args; }
  std::string ModuleFileName() override { return module_file_name; }
  void SetInputPath(const std::string& input_path) override;
  void SetFirstSectionShown(bool shown) override { first_section_shown.push_back(shown); }
  void NoteMoreFieldsThanHeader(const std::string&, const WiderLines& lines) override { wider_lines.push_back(lines); }
  void SetRunFailed() override;
  bool Shutdown() override;
  /// Wildcards match other names under Windows rules only.
  std::optional<FoundEntry> FindFirst(const std::string& path) override;
  std::unique_ptr<ReadableFile> OpenInput(const std::string& path) override;
  std::unique_ptr<WritableFile> CreateOutput(const std::string& path, OutputKind kind) override;
  void ShowMessage(std::string_view text) override;
  void ShowMessageAbout(const std::string& path, std::string_view text) override;
  void ShowErrorBox(std::string_view text) override;
  void ShowGeneralError(const AppError& error, std::string_view box_text) override;
  bool Confirm(std::string_view text) override;
  void OpenDocument(const std::string& path) override;
  ShellLinks* Shortcuts() override { return this; }
  SendToMenus* FileManagerMenus() override { return menus ? &*menus : nullptr; }
  void ReportChanges(const std::vector<std::string>& lines) override;
  AutoHandle CreateAutomationObject(std::string_view prog_id) override;

  // ShellLinks.
  std::string DesktopFolderPath() override { return desktop_folder; }
  bool SaveShellLink(const ShellLinkFields& link) override;
  bool RemoveFile(const std::string& path) override;

  std::vector<ShellLinkFields> links_saved;

 private:
  struct Node {
    std::string stored_name;
    bool folder = false;
    std::shared_ptr<std::string> contents = std::make_shared<std::string>();
    uint32_t open_failure = 0;
    int readers = 0;
  };
  class Reader;
  class Writer;
  static std::string Key(const std::string& path);
  std::string LastComponent(const std::string& path) const;
  Node* Find(const std::string& path);

  CodePage cp_;
  Paths paths_;
  std::map<std::string, Node> nodes_;
  std::map<std::string, Factory> servers_;
  size_t disk_left_ = SIZE_MAX;
  size_t confirm_next_ = 0;
};

}  // namespace tabelko
