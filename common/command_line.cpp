#include "common/command_line.h"

namespace tabelko {

namespace {

bool IsSeparator(char c) { return c >= 0x01 && c <= 0x20; }

// Skips separators and empty "" pairs: neither starts an item.
size_t SkipToItem(std::string_view s, size_t i) {
  for (;;) {
    while (i < s.size() && IsSeparator(s[i])) ++i;
    if (i + 1 < s.size() && s[i] == '"' && s[i + 1] == '"') {
      i += 2;
      continue;
    }
    return i;
  }
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  std::string_view s = command_line.substr(0, command_line.find('\0'));
  std::vector<std::string> items;
  for (size_t i = SkipToItem(s, 0); i < s.size(); i = SkipToItem(s, i)) {
    std::string item;
    while (i < s.size() && !IsSeparator(s[i])) {
      if (s[i] == '"') {
        size_t close = s.find('"', i + 1);
        if (close == std::string_view::npos) close = s.size();
        item.append(s.substr(i + 1, close - i - 1));
        i = close < s.size() ? close + 1 : close;
      } else {
        item += s[i++];
      }
    }
    // Only a lone quote at the very end leaves an item empty; it ends the list.
    if (item.empty()) break;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace tabelko
