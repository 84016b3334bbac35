#include "office/cell_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ascii.h"

namespace tabelko::office {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool IsDoubleWidth(char32_t c) {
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

}  // namespace

bool ReadsAsNumber(std::u16string_view text, double& value) {
  size_t i = 0, end = text.size();
  while (i < end && IsBlank(text[i])) ++i;
  while (end > i && IsBlank(text[end - 1])) --end;
  char buffer[64];
  if (end - i == 0 || end - i >= sizeof buffer) return false;
  size_t n = 0;
  if (text[i] == u'+' || text[i] == u'-') buffer[n++] = static_cast<char>(text[i++]);
  int digits = 0, significant = 0, pending_zeros = 0;
  bool point = false, nonzero_seen = false;
  for (; i < end; ++i) {
    char16_t c = text[i];
    if (IsDigit(c)) {
      ++digits;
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
  if (i < end && (text[i] == u'e' || text[i] == u'E')) {
    buffer[n++] = 'e';
    ++i;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) buffer[n++] = static_cast<char>(text[i++]);
    size_t exponent_start = i;
    while (i < end && IsDigit(text[i])) buffer[n++] = static_cast<char>(text[i++]);
    if (i == exponent_start) return false;
  }
  if (i != end) return false;
  buffer[n] = '\0';
  double d = std::strtod(buffer, nullptr);
  if (!std::isfinite(d) || (d != 0 && std::fabs(d) < 1e-307)) return false;
  value = d == 0 ? 0.0 : d;  // "-0" is zero, not negative zero
  return true;
}

int DisplayWidth(std::u16string_view text) {
  int width = 0;
  ForEachWidth(text, [&](int w) { width += w; });
  return width;
}

int StackedWidth(std::u16string_view text) {
  int width = 0;
  ForEachWidth(text, [&](int w) { width = w > width ? w : width; });
  return width;
}

int CharacterCount(std::u16string_view text) {
  int count = 0;
  ForEachWidth(text, [&](int) { ++count; });
  return count;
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
