#include "office/cell_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/codepage.h"

namespace tabelko::office {
namespace {

TEST(ReadsAsNumberTest, NumbersAndWhatStaysText) {
  struct Case {
    const char16_t* text;
    bool number;
    double value;
  } cases[] = {
      {u"12", true, 12},          {u"-3.5", true, -3.5},        {u"+7", true, 7},
      {u"1e3", true, 1000},       {u"2.5E-2", true, 0.025},     {u" 42 ", true, 42},
      {u".5", true, 0.5},         {u"5.", true, 5},             {u"-0", true, 0},
      {u"123456789012345", true, 123456789012345.0},
      {u"0.1000000000000000000", true, 0.1},  // trailing zeros of a fraction hold no digit
      {u"1234567890123456", false, 0},        // a sixteenth digit would be lost
      {u"1000000000000000", false, 0},
      {u"", false, 0},            {u"-", false, 0},             {u".", false, 0},
      {u"1,000", false, 0},       {u"=1+1", false, 0},          {u"12abc", false, 0},
      {u"1e", false, 0},          {u"1e999", false, 0},         {u"2024-01-05", false, 0},
      {u"1e-400", false, 0},      {u"-1e-400", false, 0},       {u"4e-320", false, 0},
      {u"0e-400", true, 0},       {u"1e-300", true, 1e-300},    {u"1e308", true, 1e308},
      {u"１２", false, 0},        {u"0x1F", false, 0},          {u"1.2.3", false, 0},
  };
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_EQ(ReadsAsNumber(c.text, value), c.number) << WideToUtf8(c.text);
    if (c.number) {
      EXPECT_DOUBLE_EQ(value, c.value) << WideToUtf8(c.text);
    }
  }
  double zero = 1;
  ASSERT_TRUE(ReadsAsNumber(u"-0", zero));
  EXPECT_FALSE(std::signbit(zero));
}

TEST(DisplayWidthTest, DoubleWidthCountsTwice) {
  EXPECT_EQ(DisplayWidth(u"abc"), 3);
  EXPECT_EQ(DisplayWidth(u"日本語"), 6);
  EXPECT_EQ(DisplayWidth(u"ｶﾀｶﾅ"), 4);  // half-width katakana
  EXPECT_EQ(DisplayWidth(u"Ａ1"), 3);
  EXPECT_EQ(DisplayWidth(u"\U00020B9F"), 2);  // one character beyond the basic plane
  EXPECT_EQ(StackedWidth(u"ab日"), 2);
  EXPECT_EQ(StackedWidth(u"abc"), 1);
}

TEST(ParseAddressTest, CellsRowsAndColumns) {
  struct Case {
    const char16_t* text;
    bool ok;
    CellArea area;
  } cases[] = {
      {u"B1", true, {1, 2, 1, 2}},
      {u"$b$1", true, {1, 2, 1, 2}},
      {u"A1:C5", true, {1, 1, 5, 3}},
      {u"C5:A1", true, {1, 1, 5, 3}},
      {u"5:5", true, {5, 1, 5, kMaxColumns}},
      {u"B:IV", true, {1, 2, kMaxRows, 256}},
      {u"XFD1048576", true, {kMaxRows, kMaxColumns, kMaxRows, kMaxColumns}},
      {u"XFE1", false, {}},
      {u"A1048577", false, {}},
      {u"A0", false, {}},
      {u"5", false, {}},
      {u"B", false, {}},
      {u"B1:5", false, {}},
      {u"", false, {}},
      {u"1B", false, {}},
  };
  for (const Case& c : cases) {
    CellArea area;
    bool ok = ParseAddress(c.text, area);
    EXPECT_EQ(ok, c.ok) << WideToUtf8(c.text);
    if (!ok || !c.ok) continue;
    EXPECT_EQ(area.first_row, c.area.first_row);
    EXPECT_EQ(area.first_column, c.area.first_column);
    EXPECT_EQ(area.last_row, c.area.last_row);
    EXPECT_EQ(area.last_column, c.area.last_column);
  }
}

}  // namespace
}  // namespace tabelko::office
