/*
 * Checks the cell text rules through tables of input and expected result: numbers, typed dates,
 * times and percentages, display widths with UTF-8 conversion, and A1 addresses. Each table mixes
 * accepted input with input just past a limit, so both sides of a rule are fixed. For rejected
 * input only the false return is checked, because the result then has no meaning. Properties that
 * a tolerant floating-point comparison would miss are checked separately after the loops.
 */
#include "office/cell_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/codepage.h"

namespace tabelko::office {
namespace {

TEST(ReadsAsNumberTest, NumbersAndWhatStaysText) {
  // The limit is 15 significant digits. "1000000000000000" counts 16, since zeros after a nonzero
  // digit hold places in a whole number, while "0.1000000000000000000" counts 1, as its zeros are
  // never followed by another digit. "1e-400" is refused because a nonzero number would turn into
  // zero, yet "0e-400" is accepted because it really is zero.
  struct Case {
    const char16_t* text;
    bool number;
    double value;
  } cases[] = {
      {u"12", true, 12},          {u"-3.5", true, -3.5},        {u"+7", true, 7},
      {u"1e3", true, 1000},       {u"2.5E-2", true, 0.025},     {u" 42 ", true, 42},
      {u".5", true, 0.5},         {u"5.", true, 5},             {u"-0", true, 0},
      {u"123456789012345", true, 123456789012345.0},
      {u"-999999999999999", true, -999999999999999.0},
      {u"007", true, 7},          {u"-000123", true, -123},     {u"+0", true, 0},
      {u"00000000000000000000000000001", true, 1},  // leading zeros hold no digit
      {u"1000000000000000000000000000", false, 0},   // a whole number's zeros do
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
    // No case expects -1, so a call that returns true without setting |value| is noticed.
    double value = -1;
    EXPECT_EQ(ReadsAsNumber(c.text, value), c.number) << WideToUtf8(c.text);
    if (c.number) {
      EXPECT_DOUBLE_EQ(value, c.value) << WideToUtf8(c.text);
    }
  }
  double zero = 1;
  ASSERT_TRUE(ReadsAsNumber(u"-0", zero));
  // The comparison in the loop treats 0.0 and -0.0 as equal, so the sign needs its own test.
  EXPECT_FALSE(std::signbit(zero));
}

TEST(ReadsAsTypedValueTest, DatesTimesAndPercentagesAndWhatStaysText) {
  // 750 of 1440 minutes, about 0.5208; the code under test reaches the same share from seconds,
  // 45000 / 86400.
  constexpr double kHalfPastTwelve = (12 * 60 + 30) / 1440.0;
  // Serials are days since 1899-12-30, less one below 61. 1900/1/1 is 2 days on and becomes 1,
  // 1900/2/28 is 60 and becomes 59, and 1900/3/1 stays 61, so no date gets 60. A date with a time
  // adds the two values and has one kind, whether or not seconds are written.
  struct Case {
    const char16_t* text;
    bool typed;
    double value;
    TypedKind kind;
  } cases[] = {
      {u"2024/01/05", true, 45296, TypedKind::Date},
      {u"2024-1-5", true, 45296, TypedKind::Date},
      {u" 2024/1/5 ", true, 45296, TypedKind::Date},
      {u"2024/2/29", true, 45351, TypedKind::Date},
      // The 1900 system's serials: one day lower before March 1900.
      {u"1900/1/1", true, 1, TypedKind::Date},
      {u"1900/2/28", true, 59, TypedKind::Date},
      {u"1900/3/1", true, 61, TypedKind::Date},
      {u"9999/12/31", true, 2958465, TypedKind::Date},
      {u"12:30", true, kHalfPastTwelve, TypedKind::Time},
      {u"0:00", true, 0, TypedKind::Time},
      {u"23:59:59", true, 86399 / 86400.0, TypedKind::TimeWithSeconds},
      {u"2024/1/5 12:30", true, 45296 + kHalfPastTwelve, TypedKind::DateTime},
      {u"2024-01-05 12:30:00", true, 45296 + kHalfPastTwelve, TypedKind::DateTime},
      {u"50%", true, 0.5, TypedKind::Percent},
      {u"-5%", true, -0.05, TypedKind::Percent},
      {u"0.5%", true, 0.005, TypedKind::PercentWithDecimals},
      {u"12.3%", true, 0.123, TypedKind::PercentWithDecimals},
      {u"2023/2/29", false, 0, {}},   // no such day
      {u"1900/2/29", false, 0, {}},   // the day the 1900 system counts but the calendar has not
      {u"1899/12/31", false, 0, {}},  // before the date system
      {u"10000/1/1", false, 0, {}},
      {u"2024/13/1", false, 0, {}},
      {u"2024/1-5", false, 0, {}},    // separators mixed
      {u"24/1/5", false, 0, {}},
      {u"24:00", false, 0, {}},
      {u"12:60", false, 0, {}},
      {u"12:30:60", false, 0, {}},
      {u"123:00", false, 0, {}},
      {u"2024/1/5  12:30", false, 0, {}},  // two spaces
      {u"2024/1/5T12:30", false, 0, {}},
      {u"%", false, 0, {}},
      {u"5 %", false, 0, {}},
      {u"5%%", false, 0, {}},
      {u"1e2%", false, 0, {}},
      {u"abc", false, 0, {}},
      {u"1,000", false, 0, {}},
  };
  for (const Case& c : cases) {
    TypedValue typed;
    EXPECT_EQ(ReadsAsTypedValue(c.text, typed), c.typed) << WideToUtf8(c.text);
    // The value and kind given for text that is not typed are not compared.
    if (!c.typed) continue;
    EXPECT_DOUBLE_EQ(typed.value, c.value) << WideToUtf8(c.text);
    EXPECT_EQ(typed.kind, c.kind) << WideToUtf8(c.text);
  }
  // The loop allows a few units in the last place, so the exact result is checked here. It depends
  // on reading "12.3e-2" in one step; dividing 12.3 by 100 would round a second time.
  TypedValue percent;
  ASSERT_TRUE(ReadsAsTypedValue(u"12.3%", percent));
  EXPECT_EQ(percent.value, 0.123);  // the double nearest, not 12.3 / 100
}

TEST(MeasureTest, DoubleWidthCountsTwice) {
  EXPECT_EQ(Measure(u"abc").width, 3);
  EXPECT_EQ(Measure(u"日本語").width, 6);
  // These letters lie above U+FF60, where the full-width forms end, so each takes one column; the
  // full-width letter in the next check lies below that and takes two.
  EXPECT_EQ(Measure(u"ｶﾀｶﾅ").width, 4);  // half-width katakana
  EXPECT_EQ(Measure(u"Ａ1").width, 3);
  // Two UTF-16 units that must be joined before the width is looked up; counted apart they would
  // give two characters.
  EXPECT_EQ(Measure(u"\U00020B9F").width, 2);  // one character beyond the basic plane
  EXPECT_EQ(Measure(u"\U00020B9F").characters, 1);
  EXPECT_EQ(Measure(u"ab日").widest, 2);
  EXPECT_EQ(Measure(u"abc").widest, 1);
}

// One pass gives what measuring and converting apart gave: every
// character measured as given, what XML cannot hold left out of the text.
TEST(MeasureTest, ConvertsInTheSamePass) {
  struct Case {
    // A string object rather than a pointer, because one case contains a NUL. That case passes its
    // length of 5 explicitly, as the literal would otherwise end at the NUL.
    std::u16string text;
    std::string utf8;
    int width, widest, characters;
  };
  // Expected width, widest and characters follow the two texts. For "売上 Q1" that is 2 + 2 + 1 + 1
  // + 1 = 7 columns, widest 2, 5 characters. Control characters such as tab and line feed count
  // one column each.
  const Case cases[] = {
      {u"", "", 0, 0, 0},
      {u"engine", "engine", 6, 1, 6},
      {u"売上 Q1", "売上 Q1", 7, 2, 5},
      {u"é\u00A0ß", "é\u00A0ß", 3, 1, 3},
      {u"a\tb\r\nc", "a\tb\r\nc", 6, 1, 6},
      // What XML cannot carry stays: each file decides what to make of it.
      {std::u16string(u"a\0b\x01\x1F", 5), std::string("a\0b\x01\x1F", 5), 5, 1, 5},
      {u"x\uFFFEy\uFFFF", "x\uFFFEy\uFFFF", 4, 1, 4},
      {u"\U00020B9F日", "\U00020B9F日", 4, 2, 2},
      {u"\U0001F600", "\U0001F600", 2, 2, 1},
      // A lone high surrogate is measured with the unit after it and
      // converted to U+FFFD before it; a lone low one is U+FFFD alone.
      {u"a\xD800" u"b", "a\uFFFDb", 2, 1, 2},
      {u"\xDC00z", "\uFFFDz", 2, 1, 2},
      {u"z\xD800", "z\uFFFD", 2, 1, 2},
  };
  // One buffer serves all cases and starts with text in it, so anything left from an earlier and
  // longer result would show up. The first case, an empty text, must empty it.
  std::string utf8 = "left over from before";
  for (const Case& c : cases) {
    TextMeasure m = MeasureAndConvert(c.text, utf8);
    EXPECT_EQ(utf8, c.utf8) << c.utf8;
    EXPECT_EQ(m.width, c.width) << c.utf8;
    EXPECT_EQ(m.widest, c.widest) << c.utf8;
    EXPECT_EQ(m.characters, c.characters) << c.utf8;
    // MeasureAndConvert counts printable ASCII apart and adds it at the end, and hands a text with
    // surrogates to Measure. Both ways must give the same numbers.
    TextMeasure alone = Measure(c.text);
    EXPECT_EQ(alone.width, m.width) << c.utf8;
    EXPECT_EQ(alone.characters, m.characters) << c.utf8;
  }
}

TEST(ParseAddressTest, CellsRowsAndColumns) {
  struct Case {
    const char16_t* text;
    bool ok;
    // In the order first row, first column, last row, last column, so "A1:C5" is {1, 1, 5, 3}.
    // Columns count in base 26 with A as 1: IV is 9 * 26 + 22 = 256, and XFD is 24 * 676 + 6 * 26
    // + 4 = 16384, the last one allowed, so XFE is refused. "5" and "B" need a colon to mean a
    // whole row or column, and "B1:5" mixes a cell with a row.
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
    // After a refusal |area| still has its default values, so there is nothing to compare.
    if (!ok || !c.ok) continue;
    EXPECT_EQ(area.first_row, c.area.first_row);
    EXPECT_EQ(area.first_column, c.area.first_column);
    EXPECT_EQ(area.last_row, c.area.last_row);
    EXPECT_EQ(area.last_column, c.area.last_column);
  }
}

}  // namespace
}  // namespace tabelko::office
