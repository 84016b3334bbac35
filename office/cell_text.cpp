#include "office/cell_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/ascii.h"
#include "platform/codepage.h"

namespace tabelko::office {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool IsDoubleWidth(char32_t c) {
  if (c < 0x1100) return false;
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

// Calls |each| with the width of every character, surrogate pairs joined.
template <typename F>
void ForEachWidth(std::u16string_view text, F each) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    each(IsDoubleWidth(c) ? 2 : 1);
  }
}

// Column letters "A".."XFD" at |i|; 0 when there are none or too many.
int32_t ParseColumn(std::u16string_view s, size_t& i) {
  int32_t column = 0;
  size_t start = i;
  while (i < s.size() && i - start < 4) {
    char16_t c = AsciiUpper(s[i]);
    if (c < u'A' || c > u'Z') break;
    column = column * 26 + (c - u'A' + 1);
    ++i;
  }
  return (i == start || column > kMaxColumns) ? 0 : column;
}

int32_t ParseRow(std::u16string_view s, size_t& i) {
  int64_t row = 0;
  size_t start = i;
  while (i < s.size() && IsDigit(s[i]) && row <= kMaxRows) row = row * 10 + (s[i++] - u'0');
  return (i == start || row < 1 || row > kMaxRows) ? 0 : static_cast<int32_t>(row);
}

// One end of an address: a cell, a row alone or a column alone.
bool ParseEnd(std::u16string_view s, int32_t& row, int32_t& column) {
  size_t i = 0;
  if (i < s.size() && s[i] == u'$') ++i;
  size_t letters = i;
  column = ParseColumn(s, i);
  if (column == 0 && i != letters) return false;
  if (i < s.size() && s[i] == u'$') ++i;
  row = (i < s.size()) ? ParseRow(s, i) : 0;
  if (i != s.size()) return false;
  return row != 0 || column != 0;
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// One to |most| digits from |s|[i]; -1 when there are none or more.
int TakeDigits(std::u16string_view s, size_t& i, size_t most) {
  size_t start = i;
  int value = 0;
  while (i < s.size() && IsDigit(s[i]) && i - start < most) value = value * 10 + (s[i++] - u'0');
  if (i == start || (i < s.size() && IsDigit(s[i]))) return -1;
  return value;
}

bool Take(std::u16string_view s, size_t& i, char16_t c) {
  if (i >= s.size() || s[i] != c) return false;
  ++i;
  return true;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// "yyyy/m/d" or "yyyy-m-d" at |s|[i] as a serial of the 1900 date system.
bool TakeDate(std::u16string_view s, size_t& i, double& serial) {
  const int year = TakeDigits(s, i, 4);
  if (year < 1900 || (!Take(s, i, u'/') && !Take(s, i, u'-'))) return false;
  const char16_t separator = s[i - 1];
  const int month = TakeDigits(s, i, 2);
  if (month < 1 || month > 12 || !Take(s, i, separator)) return false;
  const int day = TakeDigits(s, i, 2);
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
  // The 1900 system counts a 29 February 1900 that never was, so the days
  // before March 1900 are numbered one lower: 1900-01-01 is 1.
  if (days < 61) --days;
  serial = static_cast<double>(days);
  return true;
}

// "h:mm" or "h:mm:ss" at |s|[i] as a fraction of a day.
bool TakeTime(std::u16string_view s, size_t& i, double& fraction, bool& seconds) {
  const int hours = TakeDigits(s, i, 2);
  if (hours < 0 || hours > 23 || !Take(s, i, u':')) return false;
  const int minutes = TakeDigits(s, i, 2);
  if (minutes < 0 || minutes > 59) return false;
  int secs = 0;
  seconds = Take(s, i, u':');
  if (seconds) {
    secs = TakeDigits(s, i, 2);
    if (secs < 0 || secs > 59) return false;
  }
  fraction = (hours * 3600 + minutes * 60 + secs) / 86400.0;
  return true;
}

bool ReadsAsDateOrTime(std::u16string_view s, TypedValue& typed) {
  size_t i = 0;
  double time = 0;
  bool seconds = false;
  if (TakeTime(s, i, time, seconds) && i == s.size()) {
    typed = {time, seconds ? TypedKind::TimeWithSeconds : TypedKind::Time};
    return true;
  }
  i = 0;
  double date = 0;
  if (!TakeDate(s, i, date)) return false;
  if (i == s.size()) {
    typed = {date, TypedKind::Date};
    return true;
  }
  if (!Take(s, i, u' ') || !TakeTime(s, i, time, seconds) || i != s.size()) return false;
  typed = {date + time, TypedKind::DateTime};
  return true;
}

bool ReadsAsPercentage(std::u16string_view s, TypedValue& typed) {
  if (s.size() < 2 || s.back() != u'%') return false;
  std::u16string_view number = s.substr(0, s.size() - 1);
  if (IsBlank(number.back()) || number.find_first_of(u"eE") != std::u16string_view::npos) return false;
  // Read with the point moved two places, so 12.3% is the double nearest 0.123.
  std::u16string shifted(number);
  shifted += u"e-2";
  if (!ReadsAsNumber(shifted, typed.value)) return false;
  size_t point = number.find(u'.');
  bool decimals = point != std::u16string_view::npos && point + 1 < number.size();
  typed.kind = decimals ? TypedKind::PercentWithDecimals : TypedKind::Percent;
  return true;
}

}  // namespace

bool ReadsAsTypedValue(std::u16string_view text, TypedValue& typed) {
  std::u16string_view s = TrimBlanks(text);
  if (s.empty() || (!IsDigit(s.front()) && s.back() != u'%')) return false;
  return s.back() == u'%' ? ReadsAsPercentage(s, typed) : ReadsAsDateOrTime(s, typed);
}

std::u16string_view TypedFormat(TypedKind kind) {
  switch (kind) {
    case TypedKind::Date: return u"yyyy/m/d";
    case TypedKind::Time: return u"h:mm";
    case TypedKind::TimeWithSeconds: return u"h:mm:ss";
    case TypedKind::DateTime: return u"yyyy/m/d h:mm";
    case TypedKind::Percent: return u"0%";
    case TypedKind::PercentWithDecimals: return u"0.00%";
  }
  return u"";
}

bool ReadsAsNumber(std::u16string_view text, double& value) {
  text = TrimBlanks(text);
  size_t i = 0, end = text.size();
  char buffer[64];
  if (end - i == 0 || end - i >= sizeof buffer) return false;
  size_t n = 0;
  if (text[i] == u'+' || text[i] == u'-') buffer[n++] = static_cast<char>(text[i++]);
  const bool negative = text[0] == u'-';
  int digits = 0, significant = 0, pending_zeros = 0;
  bool point = false, nonzero_seen = false;
  uint64_t integer = 0;  // of the digits before any point
  for (; i < end; ++i) {
    char16_t c = text[i];
    if (IsDigit(c)) {
      ++digits;
      if (!point && significant <= kMaxSignificantDigits) integer = integer * 10 + (c - u'0');
      if (c != u'0') {
        nonzero_seen = true;
        significant += pending_zeros + 1;
        pending_zeros = 0;
      } else if (nonzero_seen) {
        // Zeros of the integer part hold digits' places; trailing zeros of a
        // fraction add nothing.
        if (point) ++pending_zeros; else ++significant;
      }
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
    buffer[n++] = static_cast<char>(c);
  }
  if (digits == 0 || significant > kMaxSignificantDigits) return false;
  const bool exponent = i < end && (text[i] == u'e' || text[i] == u'E');
  if (exponent) {
    buffer[n++] = 'e';
    ++i;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) buffer[n++] = static_cast<char>(text[i++]);
    size_t exponent_start = i;
    while (i < end && IsDigit(text[i])) buffer[n++] = static_cast<char>(text[i++]);
    if (i == exponent_start) return false;
  }
  if (i != end) return false;
  if (!point && !exponent) {
    // A whole number of at most fifteen digits is exact in a double.
    value = integer == 0 ? 0.0 : negative ? -static_cast<double>(integer) : static_cast<double>(integer);
    return true;
  }
  // Correctly rounded, as strtod is, without its locale.
  const char* first = buffer[0] == '+' ? buffer + 1 : buffer;
  double d = 0;
  if (std::from_chars(first, buffer + n, d).ec != std::errc()) return false;
  // What overflows, or underflows to a subnormal or to zero, is not the number written.
  if (!std::isfinite(d) || (d != 0 && std::fabs(d) < 1e-307) || (d == 0 && nonzero_seen)) return false;
  value = d == 0 ? 0.0 : d;  // "-0" is zero, not negative zero
  return true;
}

TextMeasure Measure(std::u16string_view text) {
  TextMeasure m;
  ForEachWidth(text, [&m](int w) {
    m.width += w;
    m.widest = std::max(m.widest, w);
    ++m.characters;
  });
  return m;
}

TextMeasure MeasureAndConvert(std::u16string_view text, std::string& utf8) {
  // Three bytes at most for every unit: a surrogate pair takes four.
  utf8.resize(text.size() * 3);
  char* out = utf8.data();
  TextMeasure m;
  int printable_ascii = 0;  // most of a cell: one column, one byte each
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c < 0x80) {
      ++printable_ascii;
      *out++ = static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      // Pairs, and the rare lone surrogate, take the general path.
      out = utf8.data();
      for (size_t k = 0; k < text.size();) {
        out = EncodeUtf8(DecodeUtf16(text, k), out);
      }
      utf8.resize(static_cast<size_t>(out - utf8.data()));
      return Measure(text);
    }
    const int w = IsDoubleWidth(c) ? 2 : 1;
    m.width += w;
    m.widest = std::max(m.widest, w);
    ++m.characters;
    out = EncodeUtf8(c, out);
  }
  m.width += printable_ascii;
  m.characters += printable_ascii;
  if (printable_ascii > 0) m.widest = std::max(m.widest, 1);
  utf8.resize(static_cast<size_t>(out - utf8.data()));
  return m;
}

bool ParseAddress(std::u16string_view text, CellArea& area) {
  size_t colon = text.find(u':');
  std::u16string_view first = text.substr(0, colon);
  std::u16string_view last = colon == std::u16string_view::npos ? first : text.substr(colon + 1);
  int32_t r1, c1, r2, c2;
  if (!ParseEnd(first, r1, c1) || !ParseEnd(last, r2, c2)) return false;
  // Both ends of a range are of one kind: cells, rows or columns.
  if ((r1 == 0) != (r2 == 0) || (c1 == 0) != (c2 == 0)) return false;
  if (colon == std::u16string_view::npos && (r1 == 0 || c1 == 0)) return false;
  area.first_row = r1 ? std::min(r1, r2) : 1;
  area.last_row = r1 ? std::max(r1, r2) : kMaxRows;
  area.first_column = c1 ? std::min(c1, c2) : 1;
  area.last_column = c1 ? std::max(c1, c2) : kMaxColumns;
  return true;
}

}  // namespace tabelko::office
