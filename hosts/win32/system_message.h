// The one place that asks Windows for the text of an error code.
#pragma once

#include <cstdint>
#include <string>

namespace tabelko::win32 {

/// The system's message for |code| as UTF-8, without trailing blanks, line
/// ends and full stops; empty when the system has none.
std::string SystemMessage(uint32_t code);

}  // namespace tabelko::win32
