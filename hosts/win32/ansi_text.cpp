#include "hosts/win32/ansi_text.h"

#include <windows.h>

#include <algorithm>
#include <bitset>

namespace tabelko::win32 {

namespace {

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// No ANSI code page holds a character beyond the first plane, and the system
// would give one '?' for each half of it: such a character, or a lone half,
// becomes one '?' first.
std::u16string OneUnitPerCharacter(std::u16string_view wide) {
  std::u16string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char16_t c = wide[i];
    if (!IsSurrogate(c)) {
      out += c;
      continue;
    }
    out += u'?';
    bool pair = c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
    if (pair) ++i;
  }
  return out;
}

CodePage SystemCodePage() {
  UINT acp = GetACP();
  std::bitset<256> lead;
  for (unsigned c = 0x80; c < 256; ++c) {
    if (IsDBCSLeadByteEx(acp, static_cast<BYTE>(c))) lead.set(c);
  }
  return CodePage::WithLeadBytes(acp, lead);
}

}  // namespace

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
  std::u16string single;
  if (std::any_of(wide.begin(), wide.end(), IsSurrogate)) {
    single = OneUnitPerCharacter(wide);
    wide = single;
  }
  auto* source = reinterpret_cast<const wchar_t*>(wide.data());
  int size = static_cast<int>(wide.size());
  // Without WC_NO_BEST_FIT_CHARS the system writes a look-alike (u for ü).
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, source, size, nullptr, 0, "?", nullptr);
  std::string ansi(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, source, size, ansi.data(), n, "?", nullptr);
  return ansi;
}

AnsiCodec::AnsiCodec() : page_(SystemCodePage()) {}

}  // namespace tabelko::win32
