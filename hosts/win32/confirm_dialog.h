// The Yes/No confirmation dialog, built in memory.
#pragma once

#include <string>

namespace tabelko::win32 {

/// Shows |text| in the modal confirmation dialog with the question icon and
/// the buttons Yes (default) and No (Escape); true only for Yes.
bool ShowConfirmDialog(const std::u16string& text);

}  // namespace tabelko::win32
