// Adding the program to, and taking it out of, the Send To menu.
#pragma once

#include <string>

namespace tabelko {

class Platform;

/// The full path of the Send To shortcut, set by GetSendToLinkPath.
extern std::string SendToLinkPath;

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

/// Sets SendToLinkPath; false when no shortcut path can be formed.
bool GetSendToLinkPath(Platform& os);

/// Offers to register the Send To shortcut, or to remove it when present;
/// where the platform has file managers' menus, the same over all of them.
/// False when a menu could not be changed (each such failure is shown).
bool RunSendToSetup(Platform& os);

}  // namespace tabelko
