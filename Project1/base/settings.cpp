#include "Project1/base/settings.h"

#include "Project1/base/run_state.h"
#include "common/paths.h"
#include "platform/ascii.h"

namespace tabelko {

std::string_view TrimText(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

int DigitValue(char c, int base) {
  int v = c >= '0' && c <= '9'   ? c - '0'
          : c >= 'a' && c <= 'f' ? c - 'a' + 10
          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                 : 99;
  return v < base ? v : -1;
}

// Digits of |base| reaching to the end of |digits|, at most |limit|.
std::optional<uint64_t> ReadDigits(std::string_view digits, int base, uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int d = DigitValue(c, base);
    if (d < 0) return std::nullopt;
    value = value * base + d;
    if (value > limit) return std::nullopt;
  }
  return value;
}

// The digits after a hexadecimal prefix ("0x", "0X", "$", "x", "X"); a null
// view when |text| has none.
std::string_view HexDigitsAfterPrefix(std::string_view text) {
  if (text.empty()) return {};
  switch (text[0]) {
    case '$':
    case 'x':
    case 'X': return text.substr(1);
    case '0':
      if (text.size() >= 2 && (text[1] == 'x' || text[1] == 'X')) return text.substr(2);
      return {};
    default: return {};
  }
}

// The input file's name without folder and extension, converted from the
// file system's code page into the input's.
std::string TitleFromFileName(const RunState& run) {
  std::string title = DefaultTitle(run.InputPath, run.os.AnsiCodePage(), run.os.PathDelimiters());
  const TextCodec& input = run.input();
  if (&input == static_cast<const TextCodec*>(&run.os)) return title;
  return input.FromWide(run.os.ToWide(title));
}

}  // namespace

std::optional<int32_t> ParseIntegerText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (std::string_view hex = HexDigitsAfterPrefix(text); hex.data() != nullptr) {
    auto value = ReadDigits(hex, 16, 0xFFFFFFFFull);
    if (!value) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(*value));
  }
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  auto value = ReadDigits(text, 10, negative ? 2147483648ull : 2147483647ull);
  if (!value) return std::nullopt;
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(*value) : static_cast<int64_t>(*value));
}

void ResetSectionSettings(RunState& run) {
  TSysDat& s = run.SysDat;
  s.TITLE_SHOW = true;
  s.TITLE_NAME = TitleFromFileName(run);
  s.HEADER_TYPE = 1;
  s.HEADER_SHOW = true;
  s.HEADER_COLOR = 40;
  s.DATA_FIT = false;
  s.DATA_AUTO = true;
  s.DATA_SHOW = true;
}

void ApplySettingLine(RunState& run, std::string_view line) {
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  std::string key = AsciiUpperCase(TrimText(line.substr(0, equals)));
  std::string_view value = TrimText(line.substr(equals + 1));
  bool flag = value == "1";
  TSysDat& s = run.SysDat;
  if (key == "TITLE_SHOW") {
    s.TITLE_SHOW = flag;
  } else if (key == "TITLE_NAME") {
    s.TITLE_NAME = value;
  } else if (key == "HEADER_TYPE") {
    s.HEADER_TYPE = IntegerTextOr(value, 1);
  } else if (key == "HEADER_SHOW") {
    s.HEADER_SHOW = flag;
  } else if (key == "HEADER_COLOR") {
    s.HEADER_COLOR = IntegerTextOr(value, 40);
  } else if (key == "DATA_FORMAT") {
    SplitFields(value, run.DataFormatList, run.cp());
  } else if (key == "DATA_FIT") {
    s.DATA_FIT = flag;
  } else if (key == "DATA_AUTO") {
    s.DATA_AUTO = flag;
  } else if (key == "DATA_TATE") {
    s.DATA_TATE = flag;
  } else if (key == "DATA_SHOW") {
    s.DATA_SHOW = flag;
  }
}

}  // namespace tabelko
