// The program's own rule for cutting a command line into arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tabelko {

/// Splits |command_line| into its items, the program itself first.  Bytes
/// 0x01-0x20 separate items; a double quote opens a stretch that runs to the
/// next double quote, the quotes dropped; a backslash is plain; an empty ""
/// pair where an item would begin is skipped.  Stops at a NUL byte and at an
/// item that comes out empty.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

}  // namespace tabelko
