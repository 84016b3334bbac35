// The integer-text rule against a reference written with std::from_chars,
// and numbers spelled in every accepted form, most of them next to the ends
// of the ranges, read back as their value or refused.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "Project1/base/settings.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

bool AllOf(std::string_view s, const char* set) {
  return !s.empty() && s.find_first_not_of(set) == std::string_view::npos;
}

std::optional<int32_t> Reference(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));

  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (!text.starts_with(prefix)) continue;
    std::string_view digits = text.substr(prefix.size());
    if (!AllOf(digits, "0123456789abcdefABCDEF")) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (ec != std::errc() || value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }

  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (!AllOf(digits, "0123456789")) return std::nullopt;
  // from_chars takes "-" but not "+"; keep the minus so -2147483648 fits.
  std::string_view number = text[0] == '+' ? digits : text;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value, 10);
  if (ec != std::errc() || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// A decimal spelling of |v| with |spaces| before it and |zeros| after the
// sign; a "+" when |plus| is set and |v| is not negative.
std::string Decimal(int64_t v, int spaces, int zeros, bool plus) {
  uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string sign = v < 0 ? "-" : plus ? "+" : "";
  return std::string(spaces, ' ') + sign + std::string(zeros, '0') + std::to_string(magnitude);
}

std::string Hexadecimal(uint64_t v, int spaces, int zeros, int prefix, bool upper) {
  static const char* const kPrefixes[] = {"$", "x", "X", "0x", "0X"};
  char digits[24];
  std::snprintf(digits, sizeof digits, upper ? "%llX" : "%llx", static_cast<unsigned long long>(v));
  return std::string(spaces, ' ') + kPrefixes[prefix % 5] + std::string(zeros, '0') + digits;
}

// Values next to the ends of the ranges are where an off-by-one hides.
int64_t NearEdge(uint64_t raw, uint8_t style) {
  int64_t step = static_cast<int64_t>(raw % 5) - 2;
  switch (style % 4) {
    case 0: return INT32_MAX + step;
    case 1: return INT32_MIN + step;
    case 2: return static_cast<int64_t>(0xFFFFFFFFll) + step;
    default: return static_cast<int64_t>(raw);
  }
}

void CheckSpelling(const std::string& text, std::optional<int32_t> want) {
  Check(tabelko::ParseIntegerText(text) == want, "a spelled number does not read as expected");
  Check(tabelko::ParseIntegerText(text + std::string(1, '\0') + "1 x") == want, "a NUL did not end the text");
  Check(!tabelko::ParseIntegerText(text + " "), "a trailing space was accepted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(tabelko::ParseIntegerText(text) == Reference(text), "integer text differs from the reference");

  if (size >= 10) {
    uint64_t raw;
    std::memcpy(&raw, data, sizeof raw);
    uint8_t style = data[8], form = data[9];
    int spaces = form & 3, zeros = (form >> 2) & 3;
    int64_t v = NearEdge(raw, style);
    bool fits = v >= INT32_MIN && v <= INT32_MAX;
    CheckSpelling(Decimal(v, spaces, zeros, form & 0x10),
                  fits ? std::optional<int32_t>(static_cast<int32_t>(v)) : std::nullopt);
    uint64_t bits = style % 4 == 3 ? raw : static_cast<uint64_t>(v);
    bool fits_hex = bits <= 0xFFFFFFFFull;
    CheckSpelling(Hexadecimal(bits, spaces, zeros, form >> 5, style & 0x80),
                  fits_hex ? std::optional<int32_t>(static_cast<int32_t>(static_cast<uint32_t>(bits))) : std::nullopt);
  }
  return 0;
}
