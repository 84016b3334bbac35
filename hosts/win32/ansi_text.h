// The one conversion between the ANSI code page and UTF-16 on Windows.
#pragma once

#include <string>
#include <string_view>

namespace tabelko::win32 {

/// Bytes of the ANSI code page to UTF-16, as MultiByteToWideChar(CP_ACP) gives them.
std::u16string AnsiToWide(std::string_view ansi);

/// UTF-16 to bytes of the ANSI code page; what it cannot hold becomes '?'.
std::string WideToAnsi(std::u16string_view wide);

}  // namespace tabelko::win32
