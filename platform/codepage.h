// The program's byte code page: which bytes lead a double-byte character, and
// the conversions between its bytes and wide (UTF-16) or UTF-8 text.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>

namespace tabelko {

/// Lead-byte ranges of a code page.  Every rule that steps through a byte
/// string takes one, so the double-byte cases run on any machine.
class CodePage {
 public:
  /// A code page without double-byte characters (UTF-8, Latin-1, ...).
  static CodePage SingleByte() { return CodePage(0); }
  /// Shift_JIS as code page 932: lead bytes 0x81-0x9F and 0xE0-0xFC.
  static CodePage Cp932();
  /// A code page whose lead bytes the platform reports one by one.
  static CodePage WithLeadBytes(unsigned id, const std::bitset<256>& lead);

  unsigned id() const { return id_; }
  bool IsLeadByte(unsigned char c) const { return lead_[c]; }
  /// The lowest lead byte, 0x100 when there is none: every byte below it is
  /// a character of its own, which lets scans skip such bytes in bulk.
  unsigned LowestLeadByte() const { return lowest_lead_; }

  /// Bytes taken by the character at |i|: 2 for a lead byte followed by any
  /// byte other than NUL, else 1.
  size_t CharLength(std::string_view s, size_t i) const {
    return (lead_[static_cast<unsigned char>(s[i])] && i + 1 < s.size() && s[i + 1] != '\0') ? 2 : 1;
  }

  /// Position of the last byte of |s| that equals one of |bytes| and is not
  /// the second byte of a double-byte character; npos when there is none.
  size_t FindLastOf(std::string_view s, std::string_view bytes) const;

 private:
  explicit CodePage(unsigned id) : id_(id) {}
  unsigned id_;
  unsigned lowest_lead_ = 0x100;
  std::array<bool, 256> lead_{};  ///< a byte per entry: every data byte is looked up here
};

/// Conversions between the program's code page and wide text.
class TextCodec {
 public:
  virtual ~TextCodec() = default;
  virtual const CodePage& AnsiCodePage() const = 0;
  /// Bytes of the code page to UTF-16; a sequence that does not convert
  /// becomes U+FFFD.
  virtual std::u16string ToWide(std::string_view ansi) const = 0;
  /// UTF-16 to bytes of the code page; what it cannot hold becomes '?'.
  virtual std::string FromWide(std::u16string_view wide) const = 0;

  /// Bytes of the code page to UTF-8, for texts shown to the user.
  std::string ToUtf8(std::string_view ansi) const;
};

/// UTF-8 as the program's code page, for tools and tests that need no other.
class Utf8Codec : public TextCodec {
 public:
  const CodePage& AnsiCodePage() const override { return page_; }
  std::u16string ToWide(std::string_view ansi) const override;
  std::string FromWide(std::u16string_view wide) const override;

 private:
  CodePage page_ = CodePage::SingleByte();
};

/// True when a POSIX locale's character set |charset| (nl_langinfo(CODESET))
/// has the program read names and texts as UTF-8: UTF-8 itself, and the C
/// locale's ASCII, whose bytes above 0x7F name no character of their own.
bool CharsetReadAsUtf8(std::string_view charset);

/// Bytes taken by the UTF-8 character at |i| of |s|: 1 for a byte that starts
/// no well-formed sequence.
size_t Utf8CharLength(std::string_view s, size_t i);

/// UTF-8 and UTF-16 without any code page in between.  Malformed input
/// becomes U+FFFD.
std::u16string Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::u16string_view wide);

/// The same for file names, which Windows keeps as any sequence of UTF-16
/// units: a lone surrogate travels as its own three-byte form (WTF-8), so
/// every stored name comes back unchanged.  Well-formed text is plain UTF-8.
std::u16string Wtf8ToWide(std::string_view wtf8);
std::string WideToWtf8(std::u16string_view wide);

/// How the conversions to UTF-16 copy runs of ASCII: a byte at a time, eight
/// bytes in a machine word, or sixteen in a vector register where the
/// machine has SSE2 (elsewhere as Words).  Each gives the same units.
enum class AsciiBlocks { Bytes, Words, Vector };
/// The widest step this build's processor takes.
inline constexpr AsciiBlocks kBestAsciiBlocks =
#if defined(__SSE2__)
    AsciiBlocks::Vector;
#else
    AsciiBlocks::Words;
#endif
/// Utf8ToWide (Wtf8ToWide when |keep_surrogates|) through the step |blocks|,
/// which the others take as the machine allows: tests hold every step to the byte loop.
std::u16string Utf8ToWideBy(std::string_view utf8, AsciiBlocks blocks, bool keep_surrogates);

/// Writes code point |cp| as UTF-8 (one to four bytes) at |out|; returns
/// the end of what was written.
inline char* EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

/// Appends code point |cp| to |out| as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
/// The code point at |i| of |s|, advancing |i| past it; a lone surrogate
/// becomes U+FFFD.  Inline: the workbook runs every cell's text through it.
inline char32_t DecodeUtf16(std::u16string_view s, size_t& i) {
  char32_t cp = s[i++];
  if (cp < 0xD800 || cp > 0xDFFF) return cp;
  if (cp <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
    return 0x10000 + ((cp - 0xD800) << 10) + (s[i++] - 0xDC00);
  }
  return 0xFFFD;
}

}  // namespace tabelko
