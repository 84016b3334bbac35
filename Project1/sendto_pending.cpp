// Until the Send To setup lands, the no-argument mode shows the banner only.
#include "Project1/sendto.h"
#include "platform/platform.h"

namespace tabelko {
void RunSendToSetup(Platform& os) { os.ShowMessage("Tabelko " TABELKO_VERSION); }
}  // namespace tabelko
