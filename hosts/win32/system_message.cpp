/*
 * Has Windows allocate the message text, copies it, frees the buffer, trims the end and converts
 * the rest to UTF-8.
 */
#include "hosts/win32/system_message.h"

#include <windows.h>

#include "platform/codepage.h"

namespace tabelko::win32 {

std::string SystemMessage(uint32_t code) {
  wchar_t* buffer = nullptr;
  // Inserts such as %1 stay in the text, because no arguments are passed for them.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || !buffer) return {};
  std::u16string text(reinterpret_cast<const char16_t*>(buffer), length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
  return WideToUtf8(text);
}

}  // namespace tabelko::win32
