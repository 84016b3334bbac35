#include "Project1/sendto.h"

#include "common/paths.h"
#include "common/shell.h"
#include "platform/platform.h"
#include "platform/texts.h"

namespace tabelko {

std::string SendToLinkPath;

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

bool GetSendToLinkPath(Platform& os) {
  if (auto place = os.SendToLinkPlace()) {
    SendToLinkPath = *place;
    return !SendToLinkPath.empty();
  }
  SendToLinkPath = GetDesktopFolder(os);
  // Only the separator counts here, not the drive's ':': a desktop at the
  // root of a drive ("C:") has no parent to hold SendTo, nor has one whose
  // only separator opens the path.
  const char separator = os.PathDelimiters().front();
  size_t last = os.AnsiCodePage().FindLastOf(SendToLinkPath, std::string_view(&separator, 1));
  if (last == std::string::npos || last == 0) return false;
  SendToLinkPath.resize(last + 1);
  SendToLinkPath += kSendToFolder;
  SendToLinkPath += separator;
  SendToLinkPath += kLinkName;
  return true;
}

void RunSendToSetup(Platform& os) {
  if (!GetSendToLinkPath(os)) {
    os.ShowMessage(AboutBanner());
    return;
  }
  // Neither the deletion's nor the save's outcome is reported: the next
  // start without arguments shows the state the user is in.
  if (FileExists(os, SendToLinkPath)) {
    if (os.Confirm(RemovalQuestion())) os.RemoveFile(SendToLinkPath);
    return;
  }
  if (os.Confirm(RegistrationQuestion())) {
    CreateShellLink(os, SendToLinkPath, os.ModuleFileName(), "", kDescription, "");
  }
}

}  // namespace tabelko
