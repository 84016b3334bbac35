#include "Project1/sendto.h"

#include "common/paths.h"
#include "common/shell.h"
#include "platform/platform.h"
#include "platform/texts.h"

namespace tabelko {

namespace {

constexpr char kLineBreak[] = "\r\n";
constexpr char kDescription[] = "Tabelko";
constexpr char kLinkName[] = "Tabelko.lnk";
constexpr char kSendToFolder[] = "SendTo";

}  // namespace

std::string VersionLine() { return FormatText(UserText::VersionLine, TABELKO_VERSION); }

std::string AboutBanner() {
  return VersionLine() + kLineBreak + TextFor(UserText::CopyrightLine);
}

std::string RemovalQuestion() {
  return AboutBanner() + kLineBreak + kLineBreak + TextFor(UserText::RemovalQuestion);
}

std::string RegistrationQuestion() {
  return AboutBanner() + kLineBreak + kLineBreak + TextFor(UserText::RegistrationQuestion);
}

std::string MenuRemovalQuestion() {
  return AboutBanner() + kLineBreak + kLineBreak + TextFor(UserText::MenuRemovalQuestion);
}

std::string MenuRegistrationQuestion() {
  return AboutBanner() + kLineBreak + kLineBreak + TextFor(UserText::MenuRegistrationQuestion);
}

std::optional<std::string> SendToLinkPath(Platform& os, ShellLinks& links) {
  std::string path = GetDesktopFolder(os, links);
  // Only the separator counts here, not the drive's ':': a desktop at the
  // root of a drive ("C:") has no parent to hold SendTo, nor has one whose
  // only separator opens the path.
  const char separator = os.PathDelimiters().front();
  size_t last = os.AnsiCodePage().FindLastOf(path, std::string_view(&separator, 1));
  if (last == std::string::npos || last == 0) return std::nullopt;
  path.resize(last + 1);
  path += kSendToFolder;
  path += separator;
  path += kLinkName;
  return path;
}

namespace {

// The one shortcut in SendTo beside the desktop folder.  Neither the
// deletion's nor the save's outcome is reported: the next start without
// arguments shows the state the user is in.
void RunShortcutSetup(Platform& os, ShellLinks& links) {
  std::optional<std::string> link_path = SendToLinkPath(os, links);
  if (!link_path) {
    os.ShowMessage(AboutBanner());
    return;
  }
  if (FileExists(os, *link_path)) {
    if (os.Confirm(RemovalQuestion())) links.RemoveFile(*link_path);
    return;
  }
  if (os.Confirm(RegistrationQuestion())) {
    CreateShellLink(os, links, *link_path, os.ModuleFileName(), "", kDescription, "");
  }
}

// Every file manager's menu at once: registered when any of the program's
// entries is there, and then every one is taken out.  Each entry that could
// not be changed is shown, and makes the setup fail; those changed are
// reported together at the end.
bool RunMenuSetup(Platform& os, SendToMenus& menus) {
  if (!menus.HavePlace()) {
    os.ShowMessage(AboutBanner());
    return true;
  }
  const bool registered = !menus.Present().empty();
  if (!os.Confirm(registered ? MenuRemovalQuestion() : MenuRegistrationQuestion())) return true;
  std::vector<MenuChange> changes = registered ? menus.RemoveAll() : menus.AddAll(os.ModuleFileName());
  bool all_done = true;
  std::vector<std::string> changed;
  for (const MenuChange& change : changes) {
    std::string path = os.ToUtf8(change.entry.path);
    if (change.failure.empty()) {
      changed.push_back(FormatText(registered ? UserText::MenuEntryRemoved : UserText::MenuEntryAdded,
                                   change.entry.file_manager, path));
    } else {
      os.ShowMessage(FormatText(UserText::MenuEntryFailed, path, change.entry.file_manager, change.failure));
      all_done = false;
    }
  }
  if (!changed.empty()) os.ReportChanges(changed);
  return all_done;
}

}  // namespace

bool RunSendToSetup(Platform& os) {
  if (SendToMenus* menus = os.FileManagerMenus()) return RunMenuSetup(os, *menus);
  if (ShellLinks* links = os.Shortcuts()) {
    RunShortcutSetup(os, *links);
  } else {
    os.ShowMessage(AboutBanner());
  }
  return true;
}

}  // namespace tabelko
