// The one conversion between the ANSI code page and UTF-16 on Windows.
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace tabelko::win32 {

/// Bytes of the ANSI code page to UTF-16, as MultiByteToWideChar(CP_ACP) gives them.
std::u16string AnsiToWide(std::string_view ansi);

/// UTF-16 to bytes of the ANSI code page; a character it cannot hold
/// exactly becomes one '?' (no look-alike, and one for a surrogate pair).
std::string WideToAnsi(std::u16string_view wide);

/// The ANSI code page as a codec: that of an input that is not UTF-8, and of
/// the strings the automation calls carry.
class AnsiCodec : public TextCodec {
 public:
  AnsiCodec();  ///< asks the system for the code page's lead bytes
  const CodePage& AnsiCodePage() const override { return page_; }
  std::u16string ToWide(std::string_view ansi) const override { return AnsiToWide(ansi); }
  std::string FromWide(std::u16string_view wide) const override { return WideToAnsi(wide); }

 private:
  CodePage page_;
};

}  // namespace tabelko::win32
