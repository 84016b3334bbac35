// Splitting a data line into fields by the comma-text rule.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

namespace tabelko {

/// An ordered list of byte strings (FieldList, DataFormatList).
using StringList = std::vector<std::string>;

/// Empties |list| and appends the fields of |text|: commas and blanks
/// (0x01-0x20) separate, double quotes group and "" stands for one quote; a
/// NUL byte ends the text.  |cp| keeps double-byte characters whole.
void SplitFields(std::string_view text, StringList& list, const CodePage& cp);

}  // namespace tabelko
