#include "hosts/win32/ansi_text.h"

#include <windows.h>

namespace tabelko::win32 {

std::u16string AnsiToWide(std::string_view ansi) {
  if (ansi.empty()) return {};
  int size = static_cast<int>(ansi.size());
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, reinterpret_cast<wchar_t*>(wide.data()), n);
  return wide;
}

std::string WideToAnsi(std::u16string_view wide) {
  if (wide.empty()) return {};
  auto* source = reinterpret_cast<const wchar_t*>(wide.data());
  int size = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(CP_ACP, 0, source, size, nullptr, 0, "?", nullptr);
  std::string ansi(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, source, size, ansi.data(), n, "?", nullptr);
  return ansi;
}

}  // namespace tabelko::win32
