// The integer-text rule: which texts read as a 32-bit integer, and their
// value.  Settings read their numbers by it, and the page right-aligns the
// fields it accepts; it runs for every field of the page, so it is inline,
// turns most text away at its first byte and reads each digit once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tabelko {

namespace integer_text {

/// The value of the digits of |kBase| (10 or 16) from |pos| to the end of
/// |text| or to a NUL, at most |limit|; nullopt when there is no digit,
/// another byte, or a greater value.
template <unsigned kBase>
std::optional<uint32_t> DigitsValue(std::string_view text, size_t pos, uint32_t limit) {
  const size_t start = pos;
  uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    unsigned digit = byte - unsigned{'0'};
    if (kBase == 16 && digit > 9) {
      const unsigned letter = (byte | 0x20u) - unsigned{'a'};
      digit = letter < 6 ? letter + 10 : kBase;
    }
    if (digit >= kBase) {
      if (byte == 0) break;
      return std::nullopt;
    }
    value = value * kBase + digit;
    if (value > limit) return std::nullopt;
  }
  if (pos == start) return std::nullopt;
  return static_cast<uint32_t>(value);
}

inline std::optional<int32_t> Positive(std::optional<uint32_t> value) {
  if (!value) return std::nullopt;
  return static_cast<int32_t>(*value);
}

}  // namespace integer_text

/// Reads |text| as a 32-bit integer: after any leading spaces, decimal with
/// an optional sign (-2147483648 to 2147483647), or hexadecimal after "$",
/// "x", "X", "0x" or "0X" (up to FFFFFFFF, taken as its 32 bits).  The text
/// ends at a NUL.  nullopt when it is no integer text.
inline std::optional<int32_t> ParseIntegerText(std::string_view text) {
  using integer_text::DigitsValue;
  using integer_text::Positive;
  if (text.empty()) return std::nullopt;
  size_t pos = 0;
  if (text[0] == ' ') {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos == text.size()) return std::nullopt;
  }
  const auto first = static_cast<unsigned char>(text[pos]);
  if (first >= '1' && first <= '9') return Positive(DigitsValue<10>(text, pos, 0x7FFFFFFF));
  if (first > '9' && first != 'x' && first != 'X') return std::nullopt;  // words, and most other text
  if (first == '$' || first == 'x' || first == 'X') return Positive(DigitsValue<16>(text, pos + 1, 0xFFFFFFFF));
  if (first == '0') {
    const bool hex = pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X');
    return hex ? Positive(DigitsValue<16>(text, pos + 2, 0xFFFFFFFF)) : Positive(DigitsValue<10>(text, pos, 0x7FFFFFFF));
  }
  if (first == '+') return Positive(DigitsValue<10>(text, pos + 1, 0x7FFFFFFF));
  if (first != '-') return std::nullopt;
  auto magnitude = DigitsValue<10>(text, pos + 1, 0x80000000);
  if (!magnitude) return std::nullopt;
  return static_cast<int32_t>(-static_cast<int64_t>(*magnitude));
}

/// ParseIntegerText, with |fallback| for a text that is no integer text.
inline int32_t IntegerTextOr(std::string_view text, int32_t fallback) {
  return ParseIntegerText(text).value_or(fallback);
}

}  // namespace tabelko
