// Readable names for the cases of parameterised tests, so that ctest lists
// each case by what it checks and `ctest -R` can pick it.
#pragma once

#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace tabelko {

/// |text| as a test name, which gtest allows only letters, digits and '_'
/// in: each word capitalised and joined, '-' spelt "Minus" (so "colour -1"
/// and "colour 1" stay apart), every other character a word break.
inline std::string TestName(std::string_view text) {
  std::string name;
  bool word_start = true;
  for (char c : text) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (letter || digit || c == '_') {
      name += word_start ? AsciiUpper(c) : c;
      word_start = false;
    } else {
      if (c == '-') name += "Minus";
      word_start = true;
    }
  }
  return name;
}

}  // namespace tabelko
