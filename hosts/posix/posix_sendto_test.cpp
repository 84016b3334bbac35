// The POSIX places of the desktop folder and of Tabelko's entries in the
// file managers' menus.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "hosts/posix/file_manager_menus.h"
#include "hosts/posix/posix_platform.h"
#include "tests/test_folder.h"
#include "hosts/posix/thunar_actions.h"
#include "platform/texts.h"

namespace tabelko {
namespace {

namespace fs = std::filesystem;

// Sets or unsets environment variables for one test and puts them back.
class ScopedEnv {
 public:
  // A null |value| unsets the variable. The old value is saved before either change, so the same
  // name may be set several times in one test.
  void Set(const char* name, const char* value) {
    Save(name);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // Newest first, because a name set twice is saved twice. After HOME goes from "/root" to "/a"
    // to unset, saved_ holds "/root" then "/a"; going backwards restores "/a" first and "/root"
    // last. Forwards, the test's own "/a" would stay behind.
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
    // The value is copied into a string at once, since the pointer from getenv may no longer hold
    // after the next setenv or unsetenv.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  // nullopt means the variable was not set at all, which is kept apart from one set to an empty
  // string.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// |xml| with Tabelko's action for the test's program put in.
std::string WithOwnActionOfProgram(const std::string& xml, const std::string& program) {
  auto layout = ReadUcaLayout(xml);
  // EXPECT only records the failure and goes on; with no UcaLayout in |layout| the std::get below
  // then throws, which also ends the test.
  EXPECT_TRUE(std::holds_alternative<UcaLayout>(layout)) << xml;
  return UcaWithOwnAction(xml, std::get<UcaLayout>(layout), program);
}

TEST(UserDirFromUserDirs, ReadsTheFormsTheFileAllows) {
  // An empty |desktop| stands for "no usable folder". $HOME counts only as a whole name: "$HOME"
  // alone gives "/home/u", while "$HOMEX/Desktop" gives nothing rather than "/home/uX/Desktop".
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
    EXPECT_EQ(UserDirFromUserDirs(c.text, "XDG_DESKTOP_DIR", "/home/u"), c.desktop) << c.text;
  }
  // An empty home must not turn "$HOME/Desktop" into "/Desktop", a folder at the root.
  EXPECT_EQ(UserDirFromUserDirs("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "XDG_DESKTOP_DIR", ""), "")
      << "no home to expand";
}

TEST(PosixPlatformFolders, DocumentsFolderComesFromUserDirsElseHome) {
  TestFolder temp{"tabelko-sendto"};
  std::string home = temp.path() + "/home";
  std::string config = temp.path() + "/config";
  fs::create_directories(home + "/.config");
  fs::create_directories(config);
  ScopedEnv env;
  env.Set("HOME", home.c_str());
  env.Set("XDG_CONFIG_HOME", config.c_str());
  char* argv[] = {const_cast<char*>("tabelko")};
  // One platform object serves the whole test while the variables and files change under it, so
  // DocumentsFolder has to look them up at each call and may not keep an earlier answer.
  PosixPlatform os(1, argv);

  EXPECT_EQ(os.DocumentsFolder(), home) << "without a user-dirs file";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the next line reads it.
  std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  EXPECT_EQ(os.DocumentsFolder(), home + "/Dokumente");

  // With the variable unset the search moves to ~/.config. The file in |config| still names
  // Dokumente, so getting plain |home| shows that it is no longer read.
  env.Set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(os.DocumentsFolder(), home) << "~/.config holds no user-dirs file yet";
  std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/ドキュメント\"\n";
  EXPECT_EQ(os.DocumentsFolder(), home + "/ドキュメント");

  env.Set("HOME", nullptr);
  EXPECT_EQ(os.DocumentsFolder(), "");
}

TEST(PlaceLink, MakesASymbolicLinkAndTheFoldersAboveIt) {
  TestFolder temp{"tabelko-sendto"};
  std::string target = temp.path() + "/bin/tabelko";
  fs::create_directories(temp.path() + "/bin");
  std::ofstream(target) << "#!/bin/sh\n";
  // None of share/nautilus/scripts exists yet, so PlaceLink has to make three folders before the
  // link.
  std::string link = temp.path() + "/share/nautilus/scripts/Tabelko";

  ASSERT_TRUE(PlaceLink(link, target).ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), target);

  // The new target exists as well, so the refusal comes from the link already there and not from
  // what it would point to.
  EXPECT_EQ(PlaceLink(link, temp.path() + "/bin").system_error(), EEXIST) << "a link whose target is there stays";
  EXPECT_EQ(fs::read_symlink(link), target);
}

TEST(PlaceLink, ReplacesALinkWhoseTargetHasGone) {
  TestFolder temp{"tabelko-sendto"};
  std::string link = temp.path() + "/Tabelko";
  // create_symlink does not check its target, so this makes a dangling link on purpose.
  fs::create_symlink(temp.path() + "/moved-away", link);

  std::string target = temp.path() + "/tabelko";
  std::ofstream(target) << "x";
  EXPECT_TRUE(PlaceLink(link, target).ok());
  EXPECT_EQ(fs::read_symlink(link), target);
}

TEST(PlaceLink, FailsOverAFolder) {
  TestFolder temp{"tabelko-sendto"};
  std::string link = temp.path() + "/Tabelko";
  fs::create_directory(link);
  EXPECT_FALSE(PlaceLink(link, "/bin/true").ok());
  // symlink_status does not follow links, so a link to some folder put in this place would not
  // pass for the folder itself.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(link)));
}

// A file that cannot be opened reads as an empty string, so a comparison with "" does not tell a
// missing file from an empty one.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes the folders above |path| and replaces a file's old content.
void Write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Every file and link under |root| with what it holds (a link: "-> target").
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  // The iterator does not descend into links to folders by default, so nothing outside |root| gets
  // into the map.
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    std::string path = item.path().string();
    // Asked first, because is_regular_file follows links: a link to a file would otherwise be
    // recorded by the content of its target.
    if (item.is_symlink()) {
      tree[path] = "-> " + fs::read_symlink(item.path()).string();
    } else if (item.is_regular_file()) {
      tree[path] = Read(path);
    } else {
      tree[path] = "(folder)";
    }
  }
  return tree;
}

// A scratch home with no entry yet, and a program that can be started.
class MenusTest : public ::testing::Test {
 protected:
  // Points each variable that decides a place into the scratch folder or unsets it, so that the
  // entries land under |home| and the tests do not touch the menus of the user who runs them.
  void SetUp() override {
    home = temp.path() + "/home";
    fs::create_directories(home);
    program = temp.path() + "/bin/tabelko";
    Write(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);
    env.Set("HOME", home.c_str());
    env.Set("XDG_DATA_HOME", nullptr);
    env.Set("XDG_CONFIG_HOME", nullptr);
    // This folder does not exist until a test writes into it. Without it the machine's own
    // system-wide Thunar actions could become the starting text and change the results.
    env.Set("XDG_CONFIG_DIRS", (temp.path() + "/etc-xdg").c_str());
  }
  std::string Path(const char* under_home) const { return home + "/" + under_home; }
  std::string WithOwnActionOf(const std::string& xml) const { return WithOwnActionOfProgram(xml, program); }
  std::vector<std::string> Names(const std::vector<MenuEntry>& entries) const {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.file_manager);
    return names;
  }

  // Members are destroyed in reverse order, so |env| puts the variables back while |temp| still
  // exists.
  TestFolder temp{"tabelko-sendto"};
  ScopedEnv env;
  std::string home;
  std::string program;
  // Constructed before SetUp changes the environment, so the tests hold only if the places are
  // worked out at each call.
  PosixSendToMenus menus;
};

// The order is that of AddAll's results and of kFileManagers, and tests use the index: 0 to 2 are
// links to the program, 3 is Dolphin's file and 4 is Thunar's, which is shared with the user's own
// actions. A new entry has to go into both lists at the same position.
const char* const kEntries[] = {".local/share/nautilus/scripts/Tabelko", ".local/share/nemo/scripts/Tabelko",
                                ".config/caja/scripts/Tabelko", ".local/share/kio/servicemenus/tabelko.desktop",
                                ".config/Thunar/uca.xml"};
const std::vector<std::string> kFileManagers = {"GNOME Files", "Nemo", "Caja", "Dolphin", "Thunar"};

TEST_F(MenusTest, EveryFileManagerGetsItsEntryAndLosesItAgain) {
  ASSERT_TRUE(menus.HavePlace());
  EXPECT_TRUE(menus.Present().empty());
  std::vector<MenuChange> added = menus.AddAll(program);
  // ASSERT rather than EXPECT, since the loop indexes both five-element lists with |i| and a
  // longer result would read past their ends.
  ASSERT_EQ(added.size(), 5u);
  for (size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(added[i].entry.file_manager, kFileManagers[i]);
    EXPECT_EQ(added[i].entry.path, Path(kEntries[i]));
    EXPECT_EQ(added[i].failure, "");
  }
  EXPECT_EQ(Names(menus.Present()), kFileManagers);

  for (const char* link : {kEntries[0], kEntries[1], kEntries[2]}) EXPECT_EQ(fs::read_symlink(Path(link)), program);
  std::string dolphin = Path(kEntries[3]);
  EXPECT_EQ(Read(dolphin), DolphinServiceMenu(program));
  EXPECT_NE(fs::status(dolphin).permissions() & fs::perms::owner_exec, fs::perms::none) << "KDE runs it only then";
  std::string thunar = Read(Path(kEntries[4]));
  // The offset is found in one copy of the empty file and used in another, which works because
  // both calls return the same text. The action therefore stands directly before the closing tag.
  EXPECT_EQ(thunar, EmptyUcaFile().insert(EmptyUcaFile().find("</actions>"), ThunarActionText(program)));

  EXPECT_TRUE(menus.AddAll(program).empty()) << "nothing to add a second time";

  std::vector<MenuChange> removed = menus.RemoveAll();
  ASSERT_EQ(removed.size(), 5u);
  for (const auto& change : removed) EXPECT_EQ(change.failure, "") << change.entry.file_manager;
  EXPECT_TRUE(menus.Present().empty());
  // symlink_status looks at the link itself; plain exists would call a dangling link gone although
  // its name is still taken.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(fs::exists(fs::symlink_status(Path(kEntries[i])))) << kEntries[i];
  EXPECT_EQ(Read(Path(kEntries[4])), EmptyUcaFile()) << "the file stays, without the action";
  EXPECT_TRUE(menus.RemoveAll().empty());
}

TEST_F(MenusTest, ThePlacesFollowTheXdgFolders) {
  std::string data = temp.path() + "/data", config = temp.path() + "/config";
  env.Set("XDG_DATA_HOME", data.c_str());
  env.Set("XDG_CONFIG_HOME", config.c_str());
  std::vector<std::string> paths;
  for (const auto& change : menus.AddAll(program)) paths.push_back(change.entry.path);
  // Three places hang on the data folder and two on the config folder, which is where the count of
  // 3 further down comes from.
  EXPECT_EQ(paths, (std::vector<std::string>{data + "/nautilus/scripts/Tabelko", data + "/nemo/scripts/Tabelko",
                                             config + "/caja/scripts/Tabelko",
                                             data + "/kio/servicemenus/tabelko.desktop",
                                             config + "/Thunar/uca.xml"}));
  EXPECT_FALSE(fs::exists(home + "/.local")) << "nothing under the home folder";

  env.Set("HOME", nullptr);
  // Caja and Thunar now have neither $XDG_CONFIG_HOME nor a home to fall back on, so they drop out
  // and Nautilus, Nemo and Dolphin remain.
  env.Set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(menus.Present().size(), 3u) << "without a home only the menus under $XDG_DATA_HOME have a place";
  env.Set("XDG_DATA_HOME", nullptr);
  EXPECT_FALSE(menus.HavePlace());
}

TEST_F(MenusTest, EntriesThatAreNotTabelkosAreNeverTouched) {
  Write(Path(kEntries[0]), "#!/bin/sh\n# the user's own script\n");
  fs::create_directories(fs::path(Path(kEntries[1])).parent_path());
  // gedit may or may not be installed where the test runs. The name must count as taken either
  // way, so a foreign link is not replaced even when it dangles.
  fs::create_symlink("/usr/bin/gedit", Path(kEntries[1]));
  fs::create_directories(Path(kEntries[2]));  // a folder is a submenu of scripts
  // A valid service menu under Tabelko's file name, but with no action of Tabelko's in it: the
  // content decides whose it is, not the name.
  Write(Path(kEntries[3]), "[Desktop Entry]\nType=Service\nActions=mine;\n\n[Desktop Action mine]\nExec=mine %f\n");
  // Taken after the foreign entries are in place and before the first AddAll. Thunar has no folder
  // yet, so removing that folder later must bring back exactly this state.
  std::map<std::string, std::string> before = Tree(home);

  EXPECT_TRUE(menus.Present().empty());
  std::vector<MenuChange> added = menus.AddAll(program);
  ASSERT_EQ(added.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(added[i].failure, TextFor(UserText::MenuNameTaken)) << kEntries[i];
  EXPECT_EQ(added[4].failure, "");
  fs::remove_all(home + "/.config/Thunar");
  EXPECT_EQ(Tree(home), before);

  // Adds Thunar's action anew, since its folder was just removed; the four taken names fail again.
  menus.AddAll(program);
  EXPECT_EQ(menus.RemoveAll().size(), 1u) << "only Thunar's action was Tabelko's";
  // Needed a second time because RemoveAll takes out the action but leaves uca.xml and its folder.
  fs::remove_all(home + "/.config/Thunar");
  EXPECT_EQ(Tree(home), before);
}

TEST_F(MenusTest, EntriesWhoseProgramHasGoneCountAsAbsentAndAreReplaced) {
  std::string gone = temp.path() + "/moved/tabelko";
  Write(gone, "");
  // The file has to be startable for its entries to count as present; it is then deleted to make
  // all five stale at once.
  fs::permissions(gone, fs::perms::owner_all);
  menus.AddAll(gone);
  ASSERT_EQ(menus.Present().size(), 5u);
  fs::remove(gone);
  // The five entries are still on disk. Present also looks at whether the program they name is
  // there.
  EXPECT_TRUE(menus.Present().empty());

  std::vector<MenuChange> added = menus.AddAll(program);
  ASSERT_EQ(added.size(), 5u);
  for (const auto& change : added) EXPECT_EQ(change.failure, "") << change.entry.file_manager;
  EXPECT_EQ(menus.Present().size(), 5u);
  EXPECT_EQ(fs::read_symlink(Path(kEntries[0])), program);
  EXPECT_EQ(ProgramOfServiceMenu(Read(Path(kEntries[3]))), program);
  auto layout = ReadUcaLayout(Read(Path(kEntries[4])));
  ASSERT_TRUE(std::holds_alternative<UcaLayout>(layout));
  // Exactly one: the stale action is replaced, not joined by a second one next to it.
  ASSERT_EQ(std::get<UcaLayout>(layout).own.size(), 1u);
  EXPECT_EQ(ProgramOfCommand(std::get<UcaLayout>(layout).own[0].command), program);

  fs::remove(program);
  // RemoveAll goes by whose entry it is and not by Present, which would list none of these now
  // that the program is gone.
  EXPECT_EQ(menus.RemoveAll().size(), 5u) << "a stale entry is taken out too";
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path(kEntries[0]))));
}

TEST_F(MenusTest, ThunarStartsFromTheSystemsActionsAndKeepsTheUsersByteForByte) {
  const std::string system = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n"
                             "\t<name>Open Terminal Here</name>\n</action>\n</actions>\n";
  // The system's file sits below $XDG_CONFIG_DIRS. As the user has no uca.xml yet, AddAll uses
  // this text as the start of the user's file.
  Write(temp.path() + "/etc-xdg/Thunar/uca.xml", system);
  menus.AddAll(program);
  std::string thunar = Path(kEntries[4]);
  EXPECT_EQ(Read(thunar), WithOwnActionOf(system));
  menus.RemoveAll();
  // Taking the action out leaves the system's text in the user's file; the file is not deleted.
  EXPECT_EQ(Read(thunar), system);

  // Deliberately unlike the other text: no XML declaration, an action on one line and no final
  // newline. Parsing and writing the file out afresh would lose such details.
  const std::string users = "<actions>\n<action><name>Mine</name><unique-id>7-1</unique-id></action>\n</actions>";
  Write(thunar, users);
  // Narrower than the 0644 that a new file gets under the common umask 022, so a rewrite that did
  // not carry the mode over would show.
  fs::permissions(thunar, fs::perms::owner_read | fs::perms::owner_write);
  menus.AddAll(program);
  EXPECT_EQ(Read(thunar), WithOwnActionOf(users));
  EXPECT_EQ(fs::status(thunar).permissions(), fs::perms::owner_read | fs::perms::owner_write) << "its mode stays";
  menus.RemoveAll();
  EXPECT_EQ(Read(thunar), users);
  // Counts whatever is in the folder; the 1 is uca.xml itself.
  EXPECT_EQ(std::count_if(fs::directory_iterator(home + "/.config/Thunar"), fs::directory_iterator(),
                          [](const auto&) { return true; }),
            1) << "no scratch file left";
}

TEST_F(MenusTest, AThunarFileThatCannotBeReadIsLeftAloneWithItsReason) {
  std::string thunar = Path(kEntries[4]);
  // The inner action is never closed, so the file is not well-formed and there is no sure position
  // to insert at.
  Write(thunar, "<actions>\n<action>\n</actions>\n");
  std::vector<MenuChange> added = menus.AddAll(program);
  ASSERT_EQ(added.size(), 5u);
  EXPECT_EQ(added[4].failure, FormatText(UserText::MenuFileUnreadable, 3, 3));
  EXPECT_EQ(Read(thunar), "<actions>\n<action>\n</actions>\n");
  EXPECT_EQ(menus.Present().size(), 4u) << "the others are added";

  std::vector<MenuChange> removed = menus.RemoveAll();
  // Five again: four entries removed and one failure reported, although Thunar's file never
  // received the action.
  ASSERT_EQ(removed.size(), 5u);
  EXPECT_EQ(removed[4].failure, FormatText(UserText::MenuFileUnreadable, 3, 3)) << "it may hold the action";
  EXPECT_EQ(Read(thunar), "<actions>\n<action>\n</actions>\n");
}

TEST_F(MenusTest, AThunarFileThatIsALinkIsNeverWrittenThrough) {
  std::string dotfiles = temp.path() + "/dotfiles/uca.xml";
  // Well-formed and without actions, so the link is the only reason left for a failure.
  Write(dotfiles, "<actions>\n</actions>\n");
  fs::create_directories(home + "/.config/Thunar");
  fs::create_symlink(dotfiles, Path(kEntries[4]));
  std::vector<MenuChange> added = menus.AddAll(program);
  ASSERT_EQ(added.size(), 5u);
  EXPECT_EQ(added[4].failure, TextFor(UserText::OutputIsLink));
  // Both halves matter: the link must not be replaced by a plain file, and its target must keep
  // its text.
  EXPECT_TRUE(fs::is_symlink(Path(kEntries[4])));
  EXPECT_EQ(Read(dotfiles), "<actions>\n</actions>\n");
}

TEST(DolphinServiceMenu, StartsTheProgramWhateverItsPathHolds) {
  // Each path goes into the menu text and must come back unchanged. A percent sign is doubled on
  // the way, so "%f" in a folder's name is written "%%f" and is not taken for the field code that
  // stands for the chosen file.
  for (std::string program : {"/usr/bin/tabelko", "/home/u/my tools/tabelko", "/tmp/\"q\" `x` $y \\z/tabelko",
                              "/tmp/100%/tabelko", "/tmp/%f/tabelko", "/tmp/it's/tabelko"}) {
    std::string text = DolphinServiceMenu(program);
    EXPECT_EQ(ProgramOfServiceMenu(text), program) << text;
  }
  // Quoted ("\"" for a quote, "\\" for a backslash), then each backslash escaped again.
  EXPECT_EQ(DesktopExecArgument(R"(/a b/"c"/d\e/100%)"), R"("/a b/\\"c\\"/d\\\\e/100%%")");
  // nullopt says that there is no action of Tabelko's at all, unlike the empty string below, where
  // the action is there but names no program.
  EXPECT_EQ(ProgramOfServiceMenu("[Desktop Entry]\nActions=mine;\n[Desktop Action mine]\nExec=x\n"), std::nullopt);
  // Line ends of CR LF are accepted, and the trailing %f is an argument, not part of the program.
  EXPECT_EQ(ProgramOfServiceMenu("[Desktop Action tabelko]\r\nName=T\r\nExec=/opt/tabelko %f\r\n"), "/opt/tabelko");
  // The Exec line belongs to the next group, so it must not be credited to Tabelko's action.
  EXPECT_EQ(ProgramOfServiceMenu("[Desktop Action tabelko]\n[Other]\nExec=/opt/tabelko\n"), "");
}

}  // namespace
}  // namespace tabelko
