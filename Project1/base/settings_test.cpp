/*
 * Checks the integer, trimming and upper-casing rules by themselves, then the settings that build
 * on them. The fixture resets a run's settings for a fixed input path, feeds it single lines and
 * reads the results through a reference to the run's record. Several tests apply lines in a row to
 * the same run, so the order of those lines matters.
 */
#include "Project1/base/settings.h"

#include <gtest/gtest.h>

#include "Project1/base/run_state.h"
#include "platform/ascii.h"
#include "platform/fake/fake_platform.h"

namespace tabelko {
namespace {

// Decimal text must fit a signed 32-bit integer, while hexadecimal text may fill all 32 bits, so
// $FFFFFFFF comes back as -1. Spaces before a decimal number are skipped, but a tab there or a
// space after it makes the text invalid.
TEST(ParseIntegerText, Table) {
  const struct {
    std::string text;
    std::optional<int32_t> value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"0042", 42},
      {"-42", -42},
      {" 42", 42},
      {"   -7", -7},
      {"42 ", std::nullopt},
      {"\t42", std::nullopt},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$1F", 31},
      {"x1f", 31},
      {"X1F", 31},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"$000000001", 1},
      {"$100000000", std::nullopt},
      {"-$10", std::nullopt},
      {"-0x10", std::nullopt},
      {"+$10", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"abc", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\x82\x50", std::nullopt},  // double-byte digit one
      {std::string("12\0x", 4), 12},  // the text ends at a NUL
      {std::string("0\0x1", 4), 0},
      {std::string("$\0" "1", 3), std::nullopt},
      {std::string("-\0" "1", 3), std::nullopt},
      {std::string(" \0" "1", 3), std::nullopt},
      {"$9:", std::nullopt},  // the bytes next to the digits and letters
      {"$@", std::nullopt},
      {"$G", std::nullopt},
      {"x`", std::nullopt},
      {"xg", std::nullopt},
      {"x/", std::nullopt},
      {"$aF", 175},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIntegerText(c.text), c.value) << c.text;
}

TEST(TextRules, TrimAndUpperCase) {
  // The explicit length of 9 keeps the leading NUL, which would otherwise end the string at once.
  EXPECT_EQ(TrimText(std::string("\0\t a b \r\n", 9)), "a b");
  EXPECT_EQ(TrimText(" \x01 "), "");
  EXPECT_EQ(TrimText("\x81\x40x\x81\x40"), "\x81\x40x\x81\x40");  // the double-byte blank stays
  EXPECT_EQ(AsciiUpperCase("title_Show\x83\x61"), "TITLE_SHOW\x83\x41");  // byte by byte
}

class SettingsTest : public ::testing::Test {
 protected:
  // The path is set before the reset, which takes the default title "stock" from it.
  SettingsTest() : run(os) {
    run.InputPath = "C:\\Data\\stock.txt";
    ResetSectionSettings(run);
  }
  void Apply(std::string_view line) { ApplySettingLine(run, line); }
  // Declared before |run|, which keeps a reference to it: members are built in this order and
  // destroyed in reverse.
  FakePlatform os;
  RunState run;
  TSysDat& s = run.SysDat;
};

// The lines before the reset move three settings off their defaults and give values to the two
// that must survive it.
TEST_F(SettingsTest, ResetGivesSectionDefaultsButKeepsTateAndFormats) {
  Apply("DATA_TATE=1");
  Apply("DATA_FORMAT=@,0.00");
  Apply("TITLE_SHOW=0");
  Apply("DATA_SHOW=0");
  Apply("HEADER_COLOR=3");
  ResetSectionSettings(run);
  EXPECT_TRUE(s.TITLE_SHOW);
  EXPECT_EQ(s.TITLE_NAME, "stock");
  EXPECT_EQ(s.HEADER_TYPE, 1);
  EXPECT_TRUE(s.HEADER_SHOW);
  EXPECT_EQ(s.HEADER_COLOR, 40);
  EXPECT_FALSE(s.DATA_FIT);
  EXPECT_TRUE(s.DATA_AUTO);
  EXPECT_TRUE(s.DATA_SHOW);
  EXPECT_TRUE(s.DATA_TATE);
  EXPECT_EQ(run.DataFormatList, (StringList{"@", "0.00"}));
}

TEST_F(SettingsTest, BooleanKeysTakeExactlyOne) {
  const struct {
    std::string line;
    bool value;
  } cases[] = {
      {"title_show = 1", true},   {"Title_Show=1", true},     {"\tTITLE_SHOW\t=\t1\t", true},
      {"TITLE_SHOW=0", false},    {"TITLE_SHOW=yes", false},  {"TITLE_SHOW=", false},
      {"TITLE_SHOW=01", false},   {"TITLE_SHOW=1.0", false},  {"TITLE_SHOW=-1", false},
      {"TITLE_SHOW=true", false}, {"TITLE_SHOW=\x82\x50", false},
  };
  for (const auto& c : cases) {
    // Starting from the opposite value makes the check fail if the line is ignored.
    s.TITLE_SHOW = !c.value;
    Apply(c.line);
    EXPECT_EQ(s.TITLE_SHOW, c.value) << c.line;
  }
  for (auto [key, field] : {std::pair{"HEADER_SHOW", &s.HEADER_SHOW}, {"DATA_FIT", &s.DATA_FIT},
                            {"DATA_AUTO", &s.DATA_AUTO}, {"DATA_TATE", &s.DATA_TATE},
                            {"DATA_SHOW", &s.DATA_SHOW}}) {
    Apply(std::string(key) + "=1");
    EXPECT_TRUE(*field) << key;
    // For a flag that is already true, the line with 1 changes nothing; this one proves that the
    // key is recognised.
    Apply(std::string(key) + "=0");
    EXPECT_FALSE(*field) << key;
  }
}

TEST_F(SettingsTest, TitleAndIntegerValues) {
  Apply("TITLE_NAME=");
  EXPECT_EQ(s.TITLE_NAME, "");
  Apply("TITLE_NAME= a = b ");
  EXPECT_EQ(s.TITLE_NAME, "a = b");
  Apply("HEADER_TYPE=2");
  EXPECT_EQ(s.HEADER_TYPE, 2);
  // The value is 2 at this point, so getting 1 shows that bad text sets the default instead of
  // keeping the old value.
  Apply("HEADER_TYPE=two");
  EXPECT_EQ(s.HEADER_TYPE, 1);
  Apply("HEADER_TYPE=");
  EXPECT_EQ(s.HEADER_TYPE, 1);
  Apply("HEADER_COLOR=$10");
  EXPECT_EQ(s.HEADER_COLOR, 16);
  Apply("HEADER_COLOR=-3");
  EXPECT_EQ(s.HEADER_COLOR, -3);
  // 2 to the power 32 does not fit in 32 bits, so the default 40 replaces the -3.
  Apply("HEADER_COLOR=4294967296");
  EXPECT_EQ(s.HEADER_COLOR, 40);
}

TEST_F(SettingsTest, LinesWithoutEffect) {
  TSysDat before = s;
  for (const char* line : {"=1", "TITLE SHOW=1", "no equals sign", "UNKNOWN=1", "TITLE_SHOW_=0", ""}) {
    Apply(line);
  }
  s.TITLE_SHOW = before.TITLE_SHOW;  // unchanged fields compare equal below
  EXPECT_EQ(s.TITLE_NAME, before.TITLE_NAME);
  EXPECT_TRUE(s.TITLE_SHOW);
  // The flag is true by now, so only a 0 can show that the blank inside the key keeps it from
  // matching.
  Apply("TITLE SHOW=0");
  EXPECT_TRUE(s.TITLE_SHOW);
}

TEST_F(SettingsTest, DataFormatList) {
  Apply("DATA_FORMAT=@,0.00,,yyyy/mm/dd");
  EXPECT_EQ(run.DataFormatList, (StringList{"@", "0.00", "", "yyyy/mm/dd"}));
  // Quotes keep the comma inside one format; unquoted, the same text splits into # and ##0.
  Apply("DATA_FORMAT=\"#,##0\",@");
  EXPECT_EQ(run.DataFormatList, (StringList{"#,##0", "@"}));
  Apply("DATA_FORMAT=#,##0");
  EXPECT_EQ(run.DataFormatList, (StringList{"#", "##0"}));
  // An empty value gives an empty list, not a list with one empty format, and drops the earlier
  // formats.
  Apply("DATA_FORMAT=");
  EXPECT_TRUE(run.DataFormatList.empty());
}

}  // namespace
}  // namespace tabelko
