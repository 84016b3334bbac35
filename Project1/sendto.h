// Adding the program to, and taking it out of, the Send To menu.
#pragma once

namespace tabelko {

class Platform;

/// Offers to register the Send To shortcut, or to remove it when present.
void RunSendToSetup(Platform& os);

}  // namespace tabelko
