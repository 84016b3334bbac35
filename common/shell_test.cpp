/*
 * Drives the desktop and shortcut functions with one FakePlatform that plays both the platform and
 * the shell. The tests set the fake up first, make the call, and then look at the result, the
 * recorded link fields or the files it left.
 */
#include "common/shell.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"

namespace tabelko {
namespace {

TEST(GetDesktopFolder, GivesTheStoredLongNamesWithoutTrailingSeparator) {
  FakePlatform os;
  // Each alias is keyed by the path as the shell spells it, since the lookup searches with the
  // unresolved prefix and not with the long names found so far.
  os.AddAlias("C:\\DOCUME~1", "Documents and Settings");
  os.AddAlias("C:\\DOCUME~1\\USER", "user");
  os.AddAlias("C:\\DOCUME~1\\USER\\desktop", "Desktop");
  os.desktop_folder = "C:\\DOCUME~1\\USER\\desktop\\";
  EXPECT_EQ(GetDesktopFolder(os, os), "C:\\Documents and Settings\\user\\Desktop");
}

TEST(GetDesktopFolder, EdgeCases) {
  // The bare drive comes from ToLongPathName, which strips one trailing separator and looks up
  // nothing in a path of two bytes or fewer.
  struct Case {
    const char* shell_path;
    const char* desktop;
  } cases[] = {
      {"", ""},
      {"C:\\", "C:"},  // a desktop at the root of a drive is the bare drive
      {"C:", "C:"},
      {"C:\\Gone\\Desktop", "C:\\Gone\\Desktop"},  // what cannot be found stays as written
  };
  for (const Case& c : cases) {
    FakePlatform os;
    os.desktop_folder = c.shell_path;
    EXPECT_EQ(GetDesktopFolder(os, os), c.desktop) << c.shell_path;
  }
}

TEST(CreateShellLink, PassesEachFieldToItsPlace) {
  FakePlatform os;
  // The link's folder has to exist, or the fake refuses the save, as in
  // IntoAMissingFolderFailsAndWritesNothing.
  os.AddFolder("C:\\Links");
  EXPECT_TRUE(CreateShellLink(os, os, "C:\\Links\\a.lnk", "C:\\Tools\\conv.exe", "-q", "Converter", "D:\\Work"));
  ASSERT_EQ(os.links_saved.size(), 1u);
  const ShellLinkFields& link = os.links_saved[0];
  EXPECT_EQ(link.link_path, "C:\\Links\\a.lnk");
  EXPECT_EQ(link.target, "C:\\Tools\\conv.exe");
  EXPECT_EQ(link.arguments, "-q");
  EXPECT_EQ(link.description, "Converter");
  EXPECT_EQ(link.working_directory, "D:\\Work");
  EXPECT_TRUE(os.Exists("C:\\Links\\a.lnk"));
}

TEST(CreateShellLink, EmptyWorkingDirectoryBecomesTheTargetsFolder) {
  // The two middle rows differ only in a separator after 0x83 0x5C: with it the character is a
  // folder, without it the start of the file name, so the folder is "C:\".
  struct Case {
    CodePage cp;
    FakePlatform::Paths paths;
    const char* target;
    const char* working_directory;
  } cases[] = {
      {CodePage::SingleByte(), FakePlatform::Paths::Windows, "C:\\Tools\\conv.exe", "C:\\Tools\\"},
      // The second byte of ソ (0x83 0x5C) is no separator.
      {CodePage::Cp932(), FakePlatform::Paths::Windows, "C:\\\x83\x5C\\conv.exe", "C:\\\x83\x5C\\"},
      {CodePage::Cp932(), FakePlatform::Paths::Windows, "C:\\\x83\x5C" "conv.exe", "C:\\"},
      {CodePage::SingleByte(), FakePlatform::Paths::Posix, "/opt/tabelko/tabelko", "/opt/tabelko/"},
  };
  for (const Case& c : cases) {
    bool windows = c.paths == FakePlatform::Paths::Windows;
    FakePlatform os(c.cp, c.paths);
    os.AddFolder(windows ? "C:\\L" : "/L");
    ASSERT_TRUE(CreateShellLink(os, os, windows ? "C:\\L\\x.lnk" : "/L/x", c.target, "", "", "")) << c.target;
    ASSERT_EQ(os.links_saved.size(), 1u);
    EXPECT_EQ(os.links_saved[0].working_directory, c.working_directory) << c.target;
  }
}

TEST(CreateShellLink, IntoAMissingFolderFailsAndWritesNothing) {
  FakePlatform os;
  EXPECT_FALSE(CreateShellLink(os, os, "C:\\Missing\\a.lnk", "C:\\Tools\\conv.exe", "", "", ""));
  EXPECT_FALSE(os.Exists("C:\\Missing\\a.lnk"));
}

TEST(CreateShellLink, LinkObjectFailureIsRaised) {
  FakePlatform os;
  os.AddFolder("C:\\Links");
  // Failing to create the link object must surface as an exception, unlike a refused save, which
  // gives false.
  os.link_object_error = AppError(ErrorKind::OleSysError, "クラスが登録されていません");
  EXPECT_THROW(CreateShellLink(os, os, "C:\\Links\\a.lnk", "C:\\Tools\\conv.exe", "", "", ""), AppError);
}

}  // namespace
}  // namespace tabelko
