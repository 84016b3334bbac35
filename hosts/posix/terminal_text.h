// Text for a terminal: control characters, which a terminal would obey
// (an escape sequence in a file name can set its title or move its cursor),
// shown as escapes the way ls shows them.
#pragma once

#include <string>
#include <string_view>

namespace tabelko {

/// |text| with every control character (C0, DEL and, in UTF-8 text, the C1
/// range U+0080..U+009F) written as a backslash escape: \a \b \t \n \v \f \r
/// by name, any other as octal bytes (\033).  With |keep_line_feeds| a line
/// feed stays as it is, for messages whose own lines it ends.  Other bytes,
/// double-byte characters included, pass unchanged.
std::string EscapeControlCharacters(std::string_view text, bool utf8, bool keep_line_feeds = false);

}  // namespace tabelko
