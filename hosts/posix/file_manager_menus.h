// Tabelko's entries in the menus of the common Linux file managers, which
// hand the chosen file to a program as Explorer's Send To does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/status.h"

namespace tabelko {

/// GNOME Files, Nemo and Caja: a link named Tabelko in their scripts
/// folders; Dolphin: a service menu, tabelko.desktop; Thunar: a custom action
/// in uca.xml.  The places follow $XDG_DATA_HOME and $XDG_CONFIG_HOME (else
/// under $HOME) as they stand at each call.
class PosixSendToMenus : public SendToMenus {
 public:
  bool HavePlace() override;
  std::vector<MenuEntry> Present() override;
  std::vector<MenuChange> AddAll(const std::string& program) override;
  std::vector<MenuChange> RemoveAll() override;
};

/// The Dolphin service menu that starts |program| on a chosen text file.
std::string DolphinServiceMenu(const std::string& program);

/// The program that Tabelko's service menu |text| starts (empty when it
/// names none); nullopt when |text| is not Tabelko's.
std::optional<std::string> ProgramOfServiceMenu(std::string_view text);

/// |argument| as one argument of a desktop entry's Exec key, quoted and
/// escaped as the file holds it.
std::string DesktopExecArgument(std::string_view argument);

/// Makes a symbolic link at |link| to |target|, and the folders above it;
/// a link there whose target has gone is replaced.
Status PlaceLink(const std::string& link, const std::string& target);

}  // namespace tabelko
