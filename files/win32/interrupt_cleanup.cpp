// Windows runs no handler of a process that is ended: there is nothing to
// watch.  Hidden files are removed by their owners on every failure, spool
// and scratch files vanish with their handles, and only a killed process
// can leave a hidden pending file behind.
#include "files/interrupt_cleanup.h"

namespace tabelko {

int RemoveOnInterrupt(const std::string&) { return -1; }

void Forget(int) {}

void RemoveWatchedNames() {}

}  // namespace tabelko
