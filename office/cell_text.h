// Rules about cell text that a spreadsheet user expects: which values read as
// numbers, how wide text shows, and A1 addresses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tabelko::office {

/// Most significant digits a number keeps; longer digit strings stay text.
constexpr int kMaxSignificantDigits = 15;

/// True when |text| reads as a number (sign, digits, one decimal point,
/// exponent; blanks around it allowed) that keeps every digit; sets |value|.
bool ReadsAsNumber(std::u16string_view text, double& value);

/// The kinds of value a spreadsheet types from text beyond plain numbers.
enum class TypedKind : uint8_t { Date, Time, TimeWithSeconds, DateTime, Percent, PercentWithDecimals };
constexpr int kTypedKinds = 6;

/// A value typed from text: a date serial of the 1900 date system, a
/// fraction of a day, or a share (50% is 0.5).
struct TypedValue {
  double value = 0;
  TypedKind kind = TypedKind::Date;
};

/// True when |text| reads as a date (yyyy/m/d, yyyy-m-d; 1900 to 9999), a
/// time (h:mm, h:mm:ss; hours 0 to 23), a date and a time separated by one
/// space, or a percentage (a number then "%"), as a spreadsheet on a
/// Japanese system types a written value; blanks around it allowed.
bool ReadsAsTypedValue(std::u16string_view text, TypedValue& typed);

/// The number format a spreadsheet gives a value of |kind|.
std::u16string_view TypedFormat(TypedKind kind);

/// How much room a text takes on screen.
struct TextMeasure {
  int width = 0;       ///< columns: double-width characters count twice
  int widest = 0;      ///< of one character: the width of the text stacked
  int characters = 0;  ///< a surrogate pair counting once
};

TextMeasure Measure(std::u16string_view text);

/// Measures |text| and writes it into |utf8| (its buffer reused) in one
/// pass: every character as given, but a lone surrogate becomes U+FFFD.
TextMeasure MeasureAndConvert(std::u16string_view text, std::string& utf8);

constexpr int32_t kMaxRows = 1048576;
constexpr int32_t kMaxColumns = 16384;

/// A rectangle of cells, 1-based and inclusive.
struct CellArea {
  int32_t first_row = 1, first_column = 1, last_row = 1, last_column = 1;
  bool WholeRows() const { return first_column == 1 && last_column == kMaxColumns; }
  bool WholeColumns() const { return first_row == 1 && last_row == kMaxRows; }
  bool SingleCell() const { return first_row == last_row && first_column == last_column; }
};

/// Parses "B1", "$B$1", "A1:C5", "5:5", "B:IV" (any letter case).
bool ParseAddress(std::u16string_view text, CellArea& area);

}  // namespace tabelko::office
