#include "common/command_line.h"

#include <gtest/gtest.h>

namespace tabelko {
namespace {

struct SplitCase {
  const char* name;
  const char* line;
  std::vector<std::string> items;
};

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, CutsItems) {
  EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().items) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    testing::Values(
        SplitCase{"Empty", "", {}},
        SplitCase{"ProgramOnly", "prog", {"prog"}},
        SplitCase{"BlanksAndTabs", "  prog   a\tb  ", {"prog", "a", "b"}},
        // Every byte from 0x01 to 0x20 separates, not only blank and tab.
        SplitCase{"ControlBytesSeparate", "prog\x01" "a\x1f" "b\nc", {"prog", "a", "b", "c"}},
        SplitCase{"QuotedPaths", "\"C:\\Program Files\\t.exe\" \"C:\\My Data\\x.txt\"",
                  {"C:\\Program Files\\t.exe", "C:\\My Data\\x.txt"}},
        // Quotes group anywhere inside an item and are dropped.
        SplitCase{"QuotesInsideAnItem", "prog C:\\\"a b\"\\c.txt", {"prog", "C:\\a b\\c.txt"}},
        // A backslash escapes nothing: \" still opens a stretch.
        SplitCase{"BackslashEscapesNothing", "prog a\\\"b c\" d", {"prog", "a\\b c", "d"}},
        SplitCase{"TrailingBackslash", "prog C:\\dir\\ x", {"prog", "C:\\dir\\", "x"}},
        // Empty pairs where an item would begin do not count.
        SplitCase{"EmptyPairsBeforeItems", "prog \"\" a \"\"", {"prog", "a"}},
        SplitCase{"FourQuotesBeforeAnItem", "prog \"\"\"\" a", {"prog", "a"}},
        SplitCase{"EmptyPairInsideAnItem", "prog a\"\"b", {"prog", "ab"}},
        // An unclosed stretch runs to the end of the line.
        SplitCase{"UnclosedStretch", "prog \"a b", {"prog", "a b"}},
        SplitCase{"LoneQuoteAtTheEnd", "prog a \"", {"prog", "a"}},
        // Bytes above 0x7F are ordinary, whatever they look like signed.
        SplitCase{"HighBytes", "prog \x83\x5c\x95\\", {"prog", "\x83\x5c\x95\\"}},
        // The wide command line of Windows, as UTF-8, cuts where it did.
        SplitCase{"Utf8", "\"C:\\Zoë bin\\Tabelkö.exe\" \"C:\\Zoë\\naïve résumé.txt\" 😀.txt",
                  {"C:\\Zoë bin\\Tabelkö.exe", "C:\\Zoë\\naïve résumé.txt", "😀.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitCommandLine, StopsAtNul) {
  EXPECT_EQ(SplitCommandLine(std::string_view("prog a\0b c", 10)),
            (std::vector<std::string>{"prog", "a"}));
}

}  // namespace
}  // namespace tabelko
