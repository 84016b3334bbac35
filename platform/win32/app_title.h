// The application title that names the program's boxes and hidden window.
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace tabelko::win32 {

/// The file name of |module_path| without its folder and without everything
/// from its first "."; ASCII letters after the first byte lower-cased, the
/// bytes of double-byte characters left alone.  "C:\\X\\TOOL.EXE" -> "Tool".
std::string ApplicationTitle(std::string_view module_path, const CodePage& cp);

}  // namespace tabelko::win32
