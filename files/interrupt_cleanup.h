// Names to remove when a signal ends the process.
#pragma once

#include <string>

namespace tabelko {

/// Removes |path| if a signal whose default action ends the process
/// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, a fault, ...; all but
/// SIGKILL) arrives before Forget; the process then ends by that signal as
/// it would have, through the handler that was there before.  A signal the
/// process ignores stays ignored.  A slot for Forget, or -1 when none is
/// free (the name is then not watched).  Windows runs no handler when it
/// ends a process: there nothing is watched, and the slot is always -1.
int RemoveOnInterrupt(const std::string& path);

/// Stops watching the name of |slot| (-1 is ignored).
void Forget(int slot);

/// Removes every name watched now, as the signals would, for a run stopped
/// in another way.  Async-signal-safe.
void RemoveWatchedNames();

}  // namespace tabelko
