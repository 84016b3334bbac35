#include "hosts/posix/terminal_text.h"

#include <gtest/gtest.h>

namespace tabelko {
namespace {

TEST(TerminalText, ControlCharactersShowAsEscapes) {
  struct Case {
    std::string text;
    bool utf8;
    bool keep_line_feeds;
    std::string shown;
  } cases[] = {
      {"plain ファイル.txt", true, false, "plain ファイル.txt"},
      // An escape sequence that would set the terminal's title.
      {"t\x1b]0;owned\x07.txt", true, false, "t\\033]0;owned\\a.txt"},
      {"a\tb\nc\rd\x7f\x01", true, false, "a\\tb\\nc\\rd\\177\\001"},
      {"line one\nline two\x1b", true, true, "line one\nline two\\033"},
      // The C1 control U+009B (CSI) in UTF-8; in another set its bytes are text.
      {"x\xc2\x9b" "31m", true, false, "x\\302\\23331m"},
      {"x\xc2\x9b" "31m", false, false, "x\xc2\x9b" "31m"},
      // Shift_JIS trail bytes are never controls: 表 is 0x95 0x5C.
      {"\x95\x5c.txt", false, false, "\x95\x5c.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControlCharacters(c.text, c.utf8, c.keep_line_feeds), c.shown) << c.text;
  }
}

}  // namespace
}  // namespace tabelko
