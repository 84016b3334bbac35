// A character set through iconv: the locale's, standing in for the ANSI code
// page, and code page 932 for inputs under a UTF-8 locale.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace tabelko {

class PosixCodec : public TextCodec {
 public:
  /// For the character set |charset| (nl_langinfo(CODESET)): a Shift_JIS
  /// family set is code page 932; UTF-8 and the C locale's ASCII are UTF-8.
  explicit PosixCodec(std::string_view charset);
  ~PosixCodec();
  PosixCodec(const PosixCodec&) = delete;
  PosixCodec& operator=(const PosixCodec&) = delete;

  const CodePage& AnsiCodePage() const override { return cp_; }
  bool is_utf8() const { return utf8_; }
  std::u16string ToWide(std::string_view bytes) const override;
  std::string FromWide(std::u16string_view wide) const override;
  /// UTF-8 text to the terminal's character set.
  std::string FromUtf8(std::string_view utf8) const { return utf8_ ? std::string(utf8) : FromWide(Utf8ToWide(utf8)); }

 private:
  CodePage cp_ = CodePage::SingleByte();
  bool utf8_ = true;
  iconv_t to_wide_ = reinterpret_cast<iconv_t>(-1);
  iconv_t from_wide_ = reinterpret_cast<iconv_t>(-1);
};

}  // namespace tabelko
