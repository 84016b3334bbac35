/*
 * Fetches the desktop folder and saves shortcuts through ShellLinks, using the path functions to
 * respell the one and to fill in a working directory for the other.
 */
#include "common/shell.h"

#include "common/paths.h"
#include "platform/platform.h"

namespace tabelko {

std::string GetDesktopFolder(Platform& os, ShellLinks& links) {
  std::string shell_path = links.DesktopFolderPath();
  return shell_path.empty() ? std::string() : ToLongPathName(os, shell_path);
}

bool CreateShellLink(Platform& os, ShellLinks& links, const std::string& link_path, const std::string& target,
                     const std::string& arguments, const std::string& description,
                     const std::string& working_directory) {
  ShellLinkFields link{link_path, target, arguments, description, working_directory};
  if (link.working_directory.empty()) {
    // The drive colon counts as a delimiter on Windows, so "C:conv.exe" gives "C:".
    link.working_directory = FolderPart(target, os.AnsiCodePage(), os.PathDelimiters());
  }
  return links.SaveShellLink(link);
}

}  // namespace tabelko
