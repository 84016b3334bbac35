// The desktop folder and shell shortcuts, over the platform's shell.
#pragma once

#include <string>

namespace tabelko {

class Platform;

/// The current user's desktop folder in long-name form, without a trailing
/// delimiter; empty when the shell gives no path.
std::string GetDesktopFolder(Platform& os);

/// Saves a shortcut at |link_path| that starts |target|.  An empty
/// |working_directory| becomes the target's folder with its trailing
/// delimiter.  True when saving failed; throws AppError when the link object
/// cannot be created.
bool CreateShellLink(Platform& os, const std::string& link_path, const std::string& target,
                     const std::string& arguments, const std::string& description,
                     const std::string& working_directory);

}  // namespace tabelko
