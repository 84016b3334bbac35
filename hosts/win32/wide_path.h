// Paths between the core, which holds them in UTF-8 (WTF-8: see
// Wtf8ToWide), and the wide calls of Win32, which take UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace tabelko::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32's wide characters are UTF-16 units");

/// |path|, or any text in the paths' encoding, as Win32's wide calls take it.
inline std::wstring WidePath(std::string_view path) {
  std::u16string wide = Wtf8ToWide(path);
  return std::wstring(wide.begin(), wide.end());
}

/// A path or name that a wide call gave, as the core holds it.
inline std::string PathFromWide(std::wstring_view wide) {
  return WideToWtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

}  // namespace tabelko::win32
