#include "platform/win32/app_title.h"

#include <gtest/gtest.h>

namespace tabelko::win32 {
namespace {

struct TitleCase {
  const char* path;
  const char* title;
};

class ApplicationTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, FromModulePath) {
  EXPECT_EQ(ApplicationTitle(GetParam().path, CodePage::Cp932()), GetParam().title) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplicationTitleTest,
    testing::Values(TitleCase{"C:\\Tools\\TOOL.EXE", "Tool"},
                    TitleCase{"C:\\Tools\\tabelko.exe", "tabelko"},
                    // Everything from the first dot goes, folders' dots aside.
                    TitleCase{"C:\\a.b\\MY.TOOL.EXE", "My"},
                    TitleCase{"D:TABELKO.EXE", "Tabelko"},
                    TitleCase{"NODOT", "Nodot"},
                    // A trail byte 0x5C is no folder delimiter, and trail bytes
                    // in the letter range are not lower-cased.
                    TitleCase{"C:\\\x83\x5c\\X\x83\x41YZ.EXE", "X\x83\x41yz"},
                    TitleCase{"C:\\dir\\\x83\x5c" "AB.EXE", "\x83\x5c" "ab"},
                    TitleCase{"C:\\dir\\.EXE", ""}));

}  // namespace
}  // namespace tabelko::win32
