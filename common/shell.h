// The desktop folder and shell shortcuts, over the shell's shortcuts.
#pragma once

#include <string>

namespace tabelko {

class Platform;
class ShellLinks;

/// The current user's desktop folder in long-name form, without a trailing
/// delimiter; empty when the shell gives no path.
std::string GetDesktopFolder(Platform& os, ShellLinks& links);

/// Saves a shortcut at |link_path| that starts |target|.  An empty
/// |working_directory| becomes the target's folder with its trailing
/// delimiter.  True when it was saved; throws AppError when the link object
/// cannot be created.
bool CreateShellLink(Platform& os, ShellLinks& links, const std::string& link_path, const std::string& target,
                     const std::string& arguments, const std::string& description,
                     const std::string& working_directory);

}  // namespace tabelko
