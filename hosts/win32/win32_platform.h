// The Windows implementation of the platform seam: wide (UTF-16) file and
// shell calls, COM automation, and the program's boxes.
#pragma once

#include <windows.h>

#include <string>

#include "hosts/win32/ansi_text.h"
#include "hosts/win32/built_in_servers.h"
#include "platform/platform.h"

namespace tabelko {

/// Owns the process's OLE initialisation and the hidden application window
/// from construction to Shutdown() (or destruction).  The Send To entry is
/// the shell's shortcut beside the desktop.
class Win32Platform : public Platform, public ShellLinks {
 public:
  Win32Platform();
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // TextCodec: paths in UTF-8, converted to UTF-16 at every call.
  const CodePage& AnsiCodePage() const override { return code_page_; }
  std::u16string ToWide(std::string_view ansi) const override;
  std::string FromWide(std::u16string_view wide) const override;

  std::string_view PathDelimiters() const override { return "\\:"; }
  bool LoneLineFeedEndsLine() const override { return false; }
  /// The ANSI code page.
  const TextCodec& LegacyInputCodec() const override { return ansi_; }

  std::vector<std::string> Arguments() override;
  std::string ModuleFileName() override;
  void SetInputPath(const std::string& input_path) override;
  void SetRunFailed() override { built_in_.SetRunFailed(); }
  /// Saves what the built-in servers hold (a box for each file that could
  /// not be saved), then lets go of the window and OLE; false when a save failed.
  bool Shutdown() override;

  std::optional<FoundEntry> FindFirst(const std::string& path) override;
  bool NamesFile(const std::string& path) override;
  std::unique_ptr<ReadableFile> OpenInput(const std::string& path) override;
  std::unique_ptr<WritableFile> CreateOutput(const std::string& path, OutputKind kind) override;

  void ShowMessage(std::string_view text) override;
  void ShowErrorBox(std::string_view text) override;
  bool Confirm(std::string_view text) override;

  void OpenDocument(const std::string& path) override;
  ShellLinks* Shortcuts() override { return this; }
  std::string DesktopFolderPath() override;
  bool SaveShellLink(const ShellLinkFields& link) override;
  bool RemoveFile(const std::string& path) override;

  /// The registered server's object; the built-in server's where nothing
  /// is registered for |prog_id|.
  AutoHandle CreateAutomationObject(std::string_view prog_id) override;

  /// The application title (UTF-8).
  const std::string& title() const { return title_; }
  HWND window() const { return window_; }

 private:
  CodePage code_page_;
  win32::AnsiCodec ansi_;
  std::string title_;
  std::string input_path_;
  HWND window_ = nullptr;
  bool ole_initialized_ = false;
  win32::BuiltInServers built_in_{*this};
};

}  // namespace tabelko
