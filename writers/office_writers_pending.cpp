// The Send To setup arrives with its own change; until then the bare run
// without arguments says which program this is.
#include "Project1/sendto.h"
#include "platform/platform.h"

namespace tabelko {
void RunSendToSetup(Platform& os) { os.ShowMessage("Tabelko " TABELKO_VERSION); }
}  // namespace tabelko
