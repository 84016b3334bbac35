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
