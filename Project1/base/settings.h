// Section settings: the record TSysDat, its reset and the KEY=VALUE lines,
// and the text rules they use (trim, upper-casing, integer text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Project1/base/fields.h"
#include "Project1/base/integer_text.h"

namespace tabelko {

struct RunState;

/// The settings of the current section.  Every field starts false, 0 or
/// empty; ResetSectionSettings gives the section defaults.
struct TSysDat {
  bool TITLE_SHOW = false;
  std::string TITLE_NAME;
  int32_t HEADER_TYPE = 0;
  bool HEADER_SHOW = false;
  int32_t HEADER_COLOR = 0;
  bool DATA_FIT = false;
  bool DATA_AUTO = false;
  bool DATA_TATE = false;  ///< not reset at section headers
  bool DATA_SHOW = false;
};

/// Puts every setting but DATA_TATE (and DataFormatList) to its section
/// default; TITLE_NAME becomes the input file's name without extension.
void ResetSectionSettings(RunState& run);

/// Applies one setting line as read.  Lines without "=" and unknown keys
/// have no effect.
void ApplySettingLine(RunState& run, std::string_view line);

/// Drops bytes 0x00-0x20 from both ends.
std::string_view TrimText(std::string_view text);

}  // namespace tabelko
