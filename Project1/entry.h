// The program entry: three run modes chosen by the number of arguments.
#pragma once

namespace tabelko {

class Platform;

/// Runs the mode that the command line asks for and releases the automation
/// handles.  Returns the exit status: 2 for two or more arguments, 1 for a
/// missing file and after the general error path, else 0.
int RunProgram(Platform& os);

}  // namespace tabelko
