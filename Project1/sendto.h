// Adding the program to, and taking it out of, the Send To menu.
#pragma once

#include <optional>
#include <string>

namespace tabelko {

class Platform;
class ShellLinks;

/// The program with the version the build was given, as the banner shows it.
std::string VersionLine();

/// Two lines: the program with its version, then the credit.  No line
/// break at the end.
std::string AboutBanner();

/// The banner, an empty line, and the question whether to take the
/// shortcut out.
std::string RemovalQuestion();

/// The banner, an empty line, and the question whether to put the shortcut
/// in.
std::string RegistrationQuestion();

/// The banner, an empty line, and the question whether to take the
/// program out of the file managers' menus.
std::string MenuRemovalQuestion();

/// The banner, an empty line, and the question whether to put the program
/// into the file managers' menus.
std::string MenuRegistrationQuestion();

/// The full path of the Send To shortcut: in the SendTo folder beside the
/// desktop folder; nullopt when the desktop folder has no parent to hold it.
std::optional<std::string> SendToLinkPath(Platform& os, ShellLinks& links);

/// Offers to register the Send To shortcut, or to remove it when present;
/// where the platform has file managers' menus, the same over all of them;
/// with neither, the banner alone.
/// False when a menu could not be changed (each such failure is shown).
bool RunSendToSetup(Platform& os);

}  // namespace tabelko
