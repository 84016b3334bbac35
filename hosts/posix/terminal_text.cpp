/*
 * Copies text byte by byte, handing those a terminal would act on to AppendEscape.
 */
#include "hosts/posix/terminal_text.h"

namespace tabelko {

namespace {

void AppendEscape(std::string& out, unsigned char c) {
  static const char kNamed[] = "abtnvfr";  // 7 to 13
  out += '\\';
  if (c >= 7 && c <= 13) {
    out += kNamed[c - 7];
    return;
  }
  // Octal digits of two, three and three bits from the top: 0x1B gives 033, 0x9B gives 233.
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text, bool utf8, bool keep_line_feeds) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The length is tested before the next byte is read, so a 0xC2 ending the text is copied
    // unchanged.
    bool c1 = utf8 && c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
              static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1) {
      AppendEscape(out, c);
      // Steps past the second byte, which the next round would otherwise copy raw.
      AppendEscape(out, static_cast<unsigned char>(text[++i]));
    } else if ((c < 0x20 || c == 0x7F) && !(keep_line_feeds && c == '\n')) {
      AppendEscape(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tabelko
