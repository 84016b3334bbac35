/*
 * Converts to UTF-8 first and then escapes single bytes.
 */
#include "platform/fake/transcript.h"

#include <cstdio>

#include "platform/codepage.h"

namespace tabelko {

std::string TranscriptQuote(std::u16string_view text) {
  std::string out = "\"";
  for (char c : WideToUtf8(text)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        // Without the cast, where char is signed, bytes from 0x80 up would be negative and get
        // escaped; now "é" stays as it is and byte 1 becomes \x01.
        if (static_cast<unsigned char>(c) < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace tabelko
