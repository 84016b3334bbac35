// The POSIX places of the desktop folder and of the Send To shortcut.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "hosts/posix/posix_platform.h"
#include "tests/test_folder.h"

namespace tabelko {
namespace {

namespace fs = std::filesystem;

// Sets or unsets environment variables for one test and puts them back.
class ScopedEnv {
 public:
  void Set(const char* name, const char* value) {
    Save(name);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  void Save(const char* name) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DesktopDirFromUserDirs, ReadsTheFormsTheFileAllows) {
  struct Case {
    const char* text;
    const char* desktop;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/u/Desktop"},
      {"# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
       "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n",
       "/home/u/デスクトップ"},
      {"  XDG_DESKTOP_DIR = \"/srv/desk\"", "/srv/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/u"},
      {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", "/home/u/My \"Desk\""},
      {"XDG_DESKTOP_DIR=\"$HOME/A\"\nXDG_DESKTOP_DIR=\"$HOME/B\"\n", "/home/u/B"},  // the last one wins
      {"XDG_DESKTOP_DIR=\"Desktop\"\n", ""},                                        // relative
      {"XDG_DESKTOP_DIR=\"$HOMEX/Desktop\"\n", ""},
      {"XDG_DESKTOP_DIR=$HOME/Desktop\n", ""},  // unquoted
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\n", ""},  // unterminated
      {"#XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", ""},
      {"XDG_DESKTOP_DIRS=\"$HOME/Desktop\"\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopDirFromUserDirs(c.text, "/home/u"), c.desktop) << c.text;
  }
  EXPECT_EQ(DesktopDirFromUserDirs("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", ""), "") << "no home to expand";
}

TEST(PosixPlatformSendTo, DesktopFolderComesFromUserDirsElseHomeDesktop) {
  TestFolder temp{"tabelko-sendto"};
  std::string home = temp.path() + "/home";
  std::string config = temp.path() + "/config";
  fs::create_directories(home + "/.config");
  fs::create_directories(config);
  ScopedEnv env;
  env.Set("HOME", home.c_str());
  env.Set("XDG_CONFIG_HOME", config.c_str());
  char* argv[] = {const_cast<char*>("tabelko")};
  PosixPlatform os(1, argv);

  EXPECT_EQ(os.DesktopFolderPath(), home + "/Desktop") << "without a user-dirs file";
  std::ofstream(config + "/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  EXPECT_EQ(os.DesktopFolderPath(), home + "/Schreibtisch");

  env.Set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(os.DesktopFolderPath(), home + "/Desktop") << "~/.config holds no user-dirs file yet";
  std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n";
  EXPECT_EQ(os.DesktopFolderPath(), home + "/デスクトップ");

  env.Set("HOME", nullptr);
  EXPECT_EQ(os.DesktopFolderPath(), "");
}

TEST(PosixPlatformSendTo, ShortcutLivesInTheFileManagersScriptsFolder) {
  struct Case {
    const char* home;
    const char* data_home;
    const char* link;
  } cases[] = {
      {"/home/u", nullptr, "/home/u/.local/share/nautilus/scripts/Tabelko"},
      {"/home/u/", "", "/home/u/.local/share/nautilus/scripts/Tabelko"},
      {"/home/u", "/data", "/data/nautilus/scripts/Tabelko"},
      {"/home/u", "relative/data", "/home/u/.local/share/nautilus/scripts/Tabelko"},
      {nullptr, "/data", "/data/nautilus/scripts/Tabelko"},
      {nullptr, nullptr, ""},  // no home: no place for the shortcut
      {"", nullptr, ""},
  };
  char* argv[] = {const_cast<char*>("tabelko")};
  PosixPlatform os(1, argv);
  for (const Case& c : cases) {
    ScopedEnv env;
    env.Set("HOME", c.home);
    env.Set("XDG_DATA_HOME", c.data_home);
    EXPECT_EQ(os.SendToLinkPlace(), std::optional<std::string>(c.link))
        << (c.home ? c.home : "(no HOME)") << " " << (c.data_home ? c.data_home : "(no XDG_DATA_HOME)");
  }
}

TEST(PosixPlatformSendTo, SaveShellLinkMakesASymbolicLinkAndTheFoldersAboveIt) {
  TestFolder temp{"tabelko-sendto"};
  char* argv[] = {const_cast<char*>("tabelko")};
  PosixPlatform os(1, argv);
  std::string target = temp.path() + "/bin/tabelko";
  fs::create_directories(temp.path() + "/bin");
  std::ofstream(target) << "#!/bin/sh\n";
  std::string link = temp.path() + "/share/nautilus/scripts/Tabelko";

  ASSERT_FALSE(os.SaveShellLink({link, target, "", "Tabelko", temp.path() + "/bin/"}));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), target);
  EXPECT_TRUE(os.FindFirst(link).has_value());

  EXPECT_TRUE(os.SaveShellLink({link, target, "", "Tabelko", ""})) << "a shortcut already there stays";
  EXPECT_TRUE(os.RemoveFile(link));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST(PosixPlatformSendTo, SaveShellLinkReplacesALinkWhoseTargetHasGone) {
  TestFolder temp{"tabelko-sendto"};
  char* argv[] = {const_cast<char*>("tabelko")};
  PosixPlatform os(1, argv);
  std::string link = temp.path() + "/Tabelko";
  fs::create_symlink(temp.path() + "/moved-away", link);
  ASSERT_FALSE(os.FindFirst(link).has_value()) << "a dangling link counts as absent";

  std::string target = temp.path() + "/tabelko";
  std::ofstream(target) << "x";
  EXPECT_FALSE(os.SaveShellLink({link, target, "", "Tabelko", ""}));
  EXPECT_EQ(fs::read_symlink(link), target);
}

TEST(PosixPlatformSendTo, SaveShellLinkFailsOverAFolder) {
  TestFolder temp{"tabelko-sendto"};
  char* argv[] = {const_cast<char*>("tabelko")};
  PosixPlatform os(1, argv);
  std::string link = temp.path() + "/Tabelko";
  fs::create_directory(link);
  EXPECT_TRUE(os.SaveShellLink({link, "/bin/true", "", "Tabelko", ""}));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(link)));
}

}  // namespace
}  // namespace tabelko
