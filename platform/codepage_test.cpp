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
