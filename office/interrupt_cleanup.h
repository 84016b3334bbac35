// Names to remove when a catchable termination signal ends the process.
#pragma once

#include <string>

namespace tabelko::office {

/// Removes |path| if SIGINT, SIGTERM or SIGHUP ends the process before
/// Forget; the process then ends by that signal as it would have.  A slot
/// for Forget, or -1 when none is free (the name is then not watched).
int RemoveOnInterrupt(const std::string& path);

/// Stops watching the name of |slot| (-1 is ignored).
void Forget(int slot);

/// Removes every name watched now, as the signals would, for a run stopped
/// in another way.  Async-signal-safe.
void RemoveWatchedNames();

}  // namespace tabelko::office
