// The program entry: three run modes chosen by the number of arguments.
#pragma once

#include <span>

#include "Project1/base/target.h"

namespace tabelko {

class Platform;

/// Runs the mode that the command line asks for and releases the writers'
/// handles.  Returns the exit status: 2 for two or more arguments, 1 for a
/// missing file and after the general error path, else 0.  The sections go
/// to |targets|; empty, the program's own (OutputTargets).
int RunProgram(Platform& os, std::span<const Target> targets = {});

}  // namespace tabelko
