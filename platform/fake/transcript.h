// The one spelling of strings in automation transcripts, shared by every
// recording server so their transcripts compare equal.
#pragma once

#include <string>
#include <string_view>

namespace tabelko {

/// |text| as UTF-8 in double quotes; '"' and '\' escaped by a backslash,
/// CR, LF and TAB as \r, \n, \t, other control bytes as \xHH.
std::string TranscriptQuote(std::u16string_view text);

}  // namespace tabelko
