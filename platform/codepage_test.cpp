#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace tabelko {
namespace {

TEST(Utf8Wide, RoundTripAndMalformedInput) {
  EXPECT_EQ(Utf8ToWide("a東京😀"), u"a東京😀");
  EXPECT_EQ(WideToUtf8(u"a東京😀"), "a東京😀");
  const std::pair<std::string, std::u16string> malformed[] = {
      {"\xff", u"\uFFFD"},           {"a\xe6\x9d", u"a\uFFFD\uFFFD"},
      {"\xc0\xaf", u"\uFFFD\uFFFD"},  // overlong
      {"\xed\xa0\x80", u"\uFFFD"},    // a surrogate
      {"\xf5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& [bytes, wide] : malformed) EXPECT_EQ(Utf8ToWide(bytes), wide) << bytes;
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");  // a lone surrogate
}

// Each block step against the expected units, with a character of every
// kind at every position of the blocks around it.
TEST(Utf8Wide, EveryBlockStepGivesTheSameUnits) {
  struct Piece {
    std::string bytes;
    std::u16string wide, wtf;  // wtf: where Wtf8ToWide differs
  };
  const Piece pieces[] = {
      {"", u"", u""},
      {"\xc3\xa9", u"\u00E9", u""},
      {"\xe6\x9d\xb1", u"\u6771", u""},
      {"\xe0\xa0\x80", u"\u0800", u""},
      {"\xef\xbf\xbf", u"\uFFFF", u""},
      {"\xf0\x9f\x98\x80", u"\U0001F600", u""},
      {"\xff", u"\uFFFD", u""},
      {"\x80", u"\uFFFD", u""},
      {"\xc0\xaf", u"\uFFFD\uFFFD", u""},
      {"\xe0\x80\xaf", u"\uFFFD", u""},  // overlong
      {"\xed\xa0\x80", u"\uFFFD", std::u16string(1, char16_t{0xD800})},
      {"\xed\x9f\xbf", u"\uD7FF", u""},
      {"\xf4\x90\x80\x80", u"\uFFFD", u""},  // past U+10FFFF
      {"\xe6\x9d"
       "a",
       u"\uFFFDa", u""},  // cut short
      {"\x7f\x01", u"\u007F\u0001", u""},
  };
  auto widened = [](std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); };
  const std::string ascii = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
  for (const Piece& piece : pieces) {
    for (size_t before = 0; before <= 35; ++before) {
      for (size_t after : {0, 1, 7, 8, 9, 15, 16, 17, 33}) {
        const std::string text = ascii.substr(0, before) + piece.bytes + ascii.substr(0, after);
        for (bool keep : {false, true}) {
          const std::u16string& middle = keep && !piece.wtf.empty() ? piece.wtf : piece.wide;
          const std::u16string expected = widened(ascii.substr(0, before)) + middle + widened(ascii.substr(0, after));
          for (AsciiBlocks blocks : {AsciiBlocks::Bytes, AsciiBlocks::Words, AsciiBlocks::Vector}) {
            ASSERT_EQ(Utf8ToWideBy(text, blocks, keep), expected)
                << text << " blocks " << static_cast<int>(blocks) << " keep " << keep;
          }
        }
      }
    }
  }
  // A sequence cut short by the text's end, and the plain entry points.
  for (AsciiBlocks blocks : {AsciiBlocks::Bytes, AsciiBlocks::Words, AsciiBlocks::Vector}) {
    EXPECT_EQ(Utf8ToWideBy(ascii.substr(0, 15) + "\xe6\x9d", blocks, false),
              widened(ascii.substr(0, 15)) + u"\uFFFD\uFFFD");
  }
  EXPECT_EQ(Utf8ToWide(ascii + "\xe6\x9d\xb1" + ascii), widened(ascii) + u"\u6771" + widened(ascii));
  EXPECT_EQ(Wtf8ToWide(ascii + "\xed\xa0\x80"), widened(ascii) + char16_t{0xD800});
}

TEST(Wtf8Wide, EveryUtf16NameComesBackUnchanged) {
  const std::u16string names[] = {
      u"C:\\Zoë\\😀.txt",
      std::u16string{u'a', char16_t{0xD800}, u'b'},       // a lone high surrogate
      std::u16string{char16_t{0xDC00}, char16_t{0xD83D}},  // a lone low one, then a high one at the end
      std::u16string{u'\uFFFD'},
  };
  for (const std::u16string& name : names) EXPECT_EQ(Wtf8ToWide(WideToWtf8(name)), name);
  // Well-formed text is plain UTF-8; other malformed bytes still become U+FFFD.
  EXPECT_EQ(WideToWtf8(u"Zoë😀"), "Zoë😀");
  EXPECT_EQ(WideToWtf8(std::u16string(1, char16_t{0xD800})), "\xed\xa0\x80");
  EXPECT_EQ(Wtf8ToWide("\xff\xc0\xaf"), u"\uFFFD\uFFFD\uFFFD");
}

TEST(CodePage, StepsOverDoubleByteCharacters) {
  const CodePage sjis = CodePage::Cp932();
  EXPECT_TRUE(sjis.IsLeadByte(0x81));
  EXPECT_TRUE(sjis.IsLeadByte(0xFC));
  EXPECT_FALSE(sjis.IsLeadByte(0xA1));  // single-byte katakana
  EXPECT_FALSE(sjis.IsLeadByte(0x80));
  EXPECT_EQ(sjis.CharLength(std::string_view("\x81\0", 2), 0), 1u);
  EXPECT_EQ(sjis.FindLastOf("a\\\x95\x5c", "\\"), 1u);
  EXPECT_EQ(CodePage::SingleByte().FindLastOf("a\\\x95\x5c", "\\"), 3u);
}

}  // namespace
}  // namespace tabelko
