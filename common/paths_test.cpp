/*
 * Runs the path functions over tables of inputs and expected results, in a double-byte and a
 * single-byte code page and with Windows and POSIX delimiters. The splitting tests need no file
 * system. The long-name tests first fill a FakePlatform with entries and aliases, then resolve
 * paths against it.
 */
#include "common/paths.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace tabelko {
namespace {

const CodePage kSjis = CodePage::Cp932();
const CodePage kSingle = CodePage::SingleByte();
constexpr std::string_view kWin = "\\:";

TEST(Paths, DefaultTitle) {
  // In the last row 0x95 0x5C is one character whose second byte equals a backslash; a bytewise
  // search would cut there and leave an empty title. ".profile" has its only dot in front, so
  // nothing remains before it.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Data\\stock.txt", "stock"},   {"C:\\Data\\Sales.2024.csv", "Sales.2024"},
      {"C:\\Data\\README", "README"},     {"C:\\My.Files\\list", "list"},
      {"C:\\Data\\.profile", ""},         {"C:list.txt", "list"},
      {"list.txt", "list"},               {"C:\\x\\\x95\x5c.txt", "\x95\x5c"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(DefaultTitle(path, kSjis, kWin), title) << path;
  EXPECT_EQ(DefaultTitle("/home/u/stock.txt", kSingle, "/"), "stock");
  EXPECT_EQ(DefaultTitle("/home/u.d/list", kSingle, "/"), "list");
}

TEST(Paths, HtmlPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\x\\list", "C:\\x\\list.HTM"},
      {"C:\\x.d\\list.TXT", "C:\\x.d\\list.HTM"},
      {"C:\\x\\a.b.txt", "C:\\x\\a.b.HTM"},
      {"C:\\x\\list.", "C:\\x\\list.HTM"},
      {"C:\\x\\.txt", "C:\\x\\.HTM"},
      {"C:\\data.old\\list", "C:\\data.old\\list.HTM"},
      {"C:\\x\\a.\x95\x5c", "C:\\x\\a.HTM"},        // 表: its second byte is no delimiter
      {"C:\\\x95\x5c\\b.txt", "C:\\\x95\x5c\\b.HTM"},
      {"C:list", "C:list.HTM"},
  };
  for (const auto& [path, html] : cases) EXPECT_EQ(HtmlPathFor(path, kSjis, kWin), html) << path;
  // In a single-byte page the same 0x5C is a real delimiter, so the dot lies in the folder part
  // and ".HTM" is appended.
  EXPECT_EQ(HtmlPathFor("C:\\x\\a.\x95\x5c", kSingle, kWin), "C:\\x\\a.\x95\\.HTM");
  EXPECT_EQ(HtmlPathFor("/home/u.d/list", kSingle, "/"), "/home/u.d/list.HTM");
}

TEST(Paths, FolderPartAndApplicationTitle) {
  EXPECT_EQ(FolderPart("C:\\Tools\\conv.exe", kSjis, kWin), "C:\\Tools\\");
  EXPECT_EQ(FolderPart("C:conv.exe", kSjis, kWin), "C:");
  EXPECT_EQ(FolderPart("conv.exe", kSjis, kWin), "");
  EXPECT_EQ(FolderPart("C:\\\x95\x5c", kSjis, kWin), "C:\\");
  // The literal before "AB.EXE" is split because the hex escape would otherwise take A and B as
  // further digits. In "X\x83\x41YZ" the 0x41 equals 'A' but is a trail byte and must not be
  // lower-cased.
  const std::pair<std::string, std::string> titles[] = {
      {"C:\\Tools\\TOOL.EXE", "Tool"},
      {"C:\\Tools\\tabelko.exe", "tabelko"},
      {"C:\\a.b\\MY.TOOL.EXE", "My"},  // a folder's dot does not count
      {"D:TABELKO.EXE", "Tabelko"},
      {"NODOT", "Nodot"},
      {"C:\\\x83\x5c\\X\x83\x41YZ.EXE", "X\x83\x41yz"},  // trail bytes are no letters
      {"C:\\dir\\\x83\x5c" "AB.EXE", "\x83\x5c" "ab"},
      {"C:\\dir\\.EXE", ""},
  };
  for (const auto& [path, title] : titles) EXPECT_EQ(ApplicationTitle(path, kSjis, kWin), title) << path;
  EXPECT_EQ(ApplicationTitle("C:\\Tools\\Tabelko.v2.exe", kSjis, kWin), "Tabelko");
  EXPECT_EQ(ApplicationTitle("C:\\\x83\x41\x83\x41.exe", kSjis, kWin), "\x83\x41\x83\x41");
  EXPECT_EQ(ApplicationTitle("/usr/bin/tabelko", kSingle, "/"), "tabelko");
}

// Holds a fake file system, new for each test, in which an alias gives the stored name of an entry
// added under its short or differently cased path.
class LongPathTest : public ::testing::Test {
 protected:
  LongPathTest() : os(kSjis) {
    os.AddFolder("C:\\PROGRA~1");
    os.AddAlias("C:\\PROGRA~1", "Program Files");
    os.AddFolder("C:\\PROGRA~1\\DATA");
    os.AddAlias("C:\\PROGRA~1\\DATA", "Data");
    os.AddFile("C:\\PROGRA~1\\DATA\\LIST~1.TXT");
    os.AddAlias("C:\\PROGRA~1\\DATA\\LIST~1.TXT", "List 1.txt");
    os.AddFolder("c:\\windows");
    os.AddAlias("c:\\windows", "WINDOWS");
    os.AddFolder("\\\\server\\share\\dir");
    os.AddAlias("\\\\server\\share\\dir", "Dir");
    os.AddFile("C:\\PROGRA~1\\DATA\\report.txt");
  }
  std::string Long(std::string_view path) { return ToLongPathName(os, path); }
  FakePlatform os;
};

TEST_F(LongPathTest, Table) {
  // For "\\server\share\dir" the lookups of server and share miss and stay as written, and only
  // "dir" gets its stored name. A wildcard in the last component is replaced by the name of the
  // entry it matches.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\PROGRA~1\\DATA\\LIST~1.TXT", "C:\\Program Files\\Data\\List 1.txt"},
      {"", ""},
      {"\\", ""},
      {"C:\\", "C:"},
      {"C:", "C:"},
      {"c:\\windows\\", "c:\\WINDOWS"},
      {"C:\\PROGRA~1\\missing.txt", "C:\\PROGRA~1\\missing.txt"},  // as written
      {"C:\\nowhere\\DATA\\x.txt", "C:\\nowhere\\DATA\\x.txt"},
      {"\\\\server\\share\\dir", "\\\\server\\share\\Dir"},
      {"C:\\PROGRA~1\\DATA\\rep*.txt", "C:\\Program Files\\Data\\report.txt"},
      {"C:\\PROGRA~1\\DATA\\LIST?1.TXT", "C:\\Program Files\\Data\\List 1.txt"},
      {"DATA\\x.txt", "DATA\\x.txt"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(Long(path), expected) << path;
}

TEST(LongPathPosix, AbsoluteAndRelative) {
  FakePlatform os(kSingle, FakePlatform::Paths::Posix);
  os.AddFolder("/home");
  os.AddFolder("/home/u");
  os.AddFile("/home/u/a.txt");
  os.AddFile("rel.txt");
  // Stripping the root's "/" leaves an empty start, to which each component adds its own "/", so
  // no slash is doubled.
  EXPECT_EQ(ToLongPathName(os, "/home/u/a.txt"), "/home/u/a.txt");
  EXPECT_EQ(ToLongPathName(os, "rel.txt"), "rel.txt");
  EXPECT_EQ(ToLongPathName(os, "/home/u/"), "/home/u");
}

}  // namespace
}  // namespace tabelko
