/*
 * Runs the Send To setup against a FakePlatform and checks what it asked, changed and showed. Most
 * tests set the fake's folders or menus and script the replies in confirm_answers, call
 * RunSendToSetup or RunProgram, then read the traces left in log, messages, links_saved and
 * reported. The fake stands in for both the platform and its shortcuts, so SendToLinkPath gets it
 * twice. Filling os.menus turns the setup to the file managers' menus, and the other tests take
 * the shortcut path.
 */
#include "Project1/sendto.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Project1/entry.h"
#include "platform/fake/fake_platform.h"

namespace tabelko {
namespace {

constexpr char kDesktop[] = "C:\\Users\\u\\Desktop";
constexpr char kLink[] = "C:\\Users\\u\\SendTo\\Tabelko.lnk";

bool Logged(const FakePlatform& os, std::string_view prefix) {
  // A prefix match lets a test name a kind of call ("confirm:") to rule it out altogether, or give
  // the full text to pin one call.
  return std::any_of(os.log.begin(), os.log.end(), [&](const std::string& line) { return line.starts_with(prefix); });
}

// A user whose SendTo folder sits beside the desktop, as Windows lays it out.
void AddUserFolders(FakePlatform& os) {
  os.desktop_folder = kDesktop;
  os.AddFolder("C:\\Users");
  os.AddFolder("C:\\Users\\u");
  os.AddFolder(kDesktop);
  // A save succeeds only with this folder there; AMissingSendToFolderFailsTheSaveSilently leaves
  // it out.
  os.AddFolder("C:\\Users\\u\\SendTo");
}

TEST(SendToTexts, AreExact) {
  std::string banner = AboutBanner();
  EXPECT_TRUE(banner.starts_with("Tabelko バージョン " TABELKO_VERSION "\r\n")) << banner;
  // Steps over the two bytes of the first CR LF, to where the credit line starts.
  size_t second_line = banner.find("\r\n") + 2;
  EXPECT_GT(banner.size(), second_line);
  EXPECT_EQ(banner.find_first_of("\r\n", second_line), std::string::npos) << "two lines, no break at the end";

  // Of the two line breaks, the first ends the credit line, which has none of its own, and the
  // second makes the empty line.
  EXPECT_EQ(RemovalQuestion(), banner + "\r\n\r\nエクスプローラの送るの「Tabelkoを削除しますか」");
  EXPECT_EQ(RegistrationQuestion(), banner + "\r\n\r\nエクスプローラの送るに「Tabelkoを登録しますか」");
  EXPECT_EQ(MenuRemovalQuestion(), banner + "\r\n\r\nファイルマネージャーのメニューから「Tabelkoを削除しますか」");
  EXPECT_EQ(MenuRegistrationQuestion(), banner + "\r\n\r\nファイルマネージャーのメニューに「Tabelkoを登録しますか」");
}

// In the UNC row the last separator is at index 14, so 15 bytes are kept, "\\server\share\". In
// "\Desktop" it is at index 0, which counts as no parent. "C:\" gives no link only because its
// closing separator is gone before the search; otherwise index 2 would yield
// "C:\SendTo\Tabelko.lnk".
TEST(SendToLinkPath, TakesTheDesktopFoldersParent) {
  struct Case {
    const char* desktop;
    const char* link;  // nullptr: no shortcut path
  } cases[] = {
      {"C:\\WINDOWS\\Desktop", "C:\\WINDOWS\\SendTo\\Tabelko.lnk"},
      {"C:\\Documents and Settings\\user\\Desktop", "C:\\Documents and Settings\\user\\SendTo\\Tabelko.lnk"},
      {"C:\\Desktop", "C:\\SendTo\\Tabelko.lnk"},
      {"\\\\server\\share\\Desktop", "\\\\server\\share\\SendTo\\Tabelko.lnk"},
      {"C:\\", nullptr},  // the bare drive C:
      {"C:", nullptr},
      {"", nullptr},
      {"\\Desktop", nullptr},  // the only separator opens the path
  };
  for (const Case& c : cases) {
    FakePlatform os;
    os.desktop_folder = c.desktop;
    std::optional<std::string> link = SendToLinkPath(os, os);
    EXPECT_EQ(link, c.link ? std::optional<std::string>(c.link) : std::nullopt) << c.desktop;
  }
}

TEST(SendToLinkPath, PassesOverTheSecondByteOfADoubleByteCharacter) {
  FakePlatform os(CodePage::Cp932());
  // A plain byte search would stop at index 9, inside the character, and put SendTo below the
  // desktop folder. The code page's search returns index 7, so "C:\Data\" is kept.
  os.desktop_folder = "C:\\Data\\\x83\x5C";  // ソ ends in 0x5C
  EXPECT_EQ(SendToLinkPath(os, os), "C:\\Data\\SendTo\\Tabelko.lnk");
}

TEST(RunSendToSetup, WithoutAShortcutPathShowsTheBannerAlone) {
  for (const char* desktop : {"C:", ""}) {
    FakePlatform os;
    os.desktop_folder = desktop;
    // A Yes is ready, so a question asked by mistake would go on to a save or deletion and show in
    // the log.
    os.confirm_answers = {true};
    EXPECT_TRUE(RunSendToSetup(os));
    EXPECT_EQ(os.messages, std::vector<std::string>{AboutBanner()}) << desktop;
    EXPECT_FALSE(Logged(os, "confirm:")) << desktop;
    EXPECT_FALSE(Logged(os, "save link:")) << desktop;
    EXPECT_FALSE(Logged(os, "delete:")) << desktop;
  }
}

// A platform that keeps neither shortcuts nor file managers' menus.
class NoSendToPlace : public FakePlatform {
 public:
  // RunSendToSetup looks for menus first and then tests this pointer; null leaves it only the
  // banner.
  ShellLinks* Shortcuts() override { return nullptr; }
};

TEST(RunSendToSetup, WithoutShortcutsOrMenusShowsTheBannerAlone) {
  NoSendToPlace os;
  // With the folders in place, a missing shortcut path cannot be the reason for the banner.
  AddUserFolders(os);
  os.confirm_answers = {true};
  EXPECT_TRUE(RunSendToSetup(os));
  EXPECT_EQ(os.messages, std::vector<std::string>{AboutBanner()});
  EXPECT_FALSE(Logged(os, "confirm:"));
  EXPECT_TRUE(os.links_saved.empty());
}

TEST(RunSendToSetup, RegistersThenRemovesOnTheNextStart) {
  FakePlatform os;
  AddUserFolders(os);
  os.module_file_name = "C:\\Tools\\Tabelko.exe";
  // One answer for each of the two starts. Nothing but the saved link carries over to tell the
  // second start that it should remove.
  os.confirm_answers = {true, true};

  RunSendToSetup(os);
  ASSERT_EQ(os.links_saved.size(), 1u);
  const ShellLinkFields& link = os.links_saved[0];
  EXPECT_EQ(link.link_path, kLink);
  EXPECT_EQ(link.target, "C:\\Tools\\Tabelko.exe");
  EXPECT_EQ(link.arguments, "");
  EXPECT_EQ(link.description, "Tabelko");
  // None of the arguments the setup passes to CreateShellLink holds this folder; it comes from the
  // target's path, with the closing separator kept.
  EXPECT_EQ(link.working_directory, "C:\\Tools\\");
  EXPECT_TRUE(os.Exists(kLink));

  // Cleared so that the "save link:" check below sees the second start alone.
  os.log.clear();
  RunSendToSetup(os);
  EXPECT_FALSE(os.Exists(kLink));
  // Must be an ASSERT: the iterator arithmetic below needs at least three entries.
  ASSERT_GE(os.log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(os.log.end() - 3, os.log.end()),
            (std::vector<std::string>{"find: " + std::string(kLink), "confirm: " + RemovalQuestion(),
                                      "delete: " + std::string(kLink)}));
  EXPECT_FALSE(Logged(os, "save link:")) << "the second start only asks and deletes";
  EXPECT_TRUE(os.messages.empty()) << "no message follows either step";
}

TEST(RunSendToSetup, AsksTheRegistrationQuestionWhenTheShortcutIsAbsent) {
  FakePlatform os;
  AddUserFolders(os);
  // No answer is scripted, as only the choice of question matters here.
  RunSendToSetup(os);
  EXPECT_TRUE(Logged(os, "confirm: " + RegistrationQuestion()));
}

// No, Escape and closing the dialog all reach the program as "not Yes".
TEST(RunSendToSetup, AnAnswerOtherThanYesChangesNothing) {
  for (bool link_present : {false, true}) {
    FakePlatform os;
    AddUserFolders(os);
    if (link_present) os.AddFile(kLink, "link");
    os.confirm_answers = {false};
    RunSendToSetup(os);
    EXPECT_TRUE(Logged(os, "confirm: " + (link_present ? RemovalQuestion() : RegistrationQuestion())));
    // The link is there afterwards exactly when it was there before.
    EXPECT_EQ(os.Exists(kLink), link_present);
    EXPECT_FALSE(Logged(os, "save link:"));
    EXPECT_FALSE(Logged(os, "delete:"));
    EXPECT_TRUE(os.messages.empty());
  }
}

TEST(RunSendToSetup, AFolderInTheShortcutsPlaceCountsAsAbsentAndTheSaveFailsSilently) {
  FakePlatform os;
  AddUserFolders(os);
  os.AddFolder(kLink);
  os.confirm_answers = {true};
  RunSendToSetup(os);
  EXPECT_TRUE(Logged(os, "confirm: " + RegistrationQuestion()));
  // The log holds the attempt, while links_saved holds only saves that succeeded; together they
  // show a save that was tried and failed.
  EXPECT_TRUE(Logged(os, "save link: " + std::string(kLink)));
  EXPECT_TRUE(os.links_saved.empty());
  EXPECT_FALSE(Logged(os, "delete:"));
  EXPECT_TRUE(os.messages.empty());
}

TEST(RunSendToSetup, AMissingSendToFolderFailsTheSaveSilently) {
  FakePlatform os;
  // Only the desktop's path is set and no folder is added, so the link path can be worked out but
  // has nowhere to be saved.
  os.desktop_folder = kDesktop;
  os.confirm_answers = {true};
  RunSendToSetup(os);
  EXPECT_TRUE(Logged(os, "save link: " + std::string(kLink)));
  EXPECT_TRUE(os.links_saved.empty());
  EXPECT_TRUE(os.messages.empty());
  EXPECT_TRUE(os.error_boxes.empty());
}

TEST(RunSendToSetup, StartedWithoutArgumentsEndsWithStatusZero) {
  FakePlatform os;
  AddUserFolders(os);
  os.confirm_answers = {true};
  // Goes through RunProgram to check that a start without arguments reaches the setup and that its
  // true becomes status 0.
  EXPECT_EQ(RunProgram(os), 0);
  EXPECT_TRUE(os.Exists(kLink));
  EXPECT_TRUE(os.error_boxes.empty());
}

TEST(RunSendToSetup, ALinkObjectThatCannotBeCreatedEndsTheRunThroughTheErrorBox) {
  FakePlatform os;
  AddUserFolders(os);
  os.confirm_answers = {true};
  // Unlike a failed save, which stays silent, this error leaves the setup and is shown by
  // RunProgram in its error box, with status 1.
  os.link_object_error = AppError(ErrorKind::OleSysError, "クラスが登録されていません");
  EXPECT_EQ(RunProgram(os), 1);
  ASSERT_EQ(os.error_boxes.size(), 1u);
  EXPECT_NE(os.error_boxes[0].find("クラスが登録されていません"), std::string::npos) << os.error_boxes[0];
  EXPECT_FALSE(os.Exists(kLink));
}

// A desktop with three file managers, as POSIX has them.
FakePlatform WithMenus() {
  FakePlatform os(CodePage::SingleByte(), FakePlatform::Paths::Posix);
  os.module_file_name = "/opt/tabelko/tabelko";
  // Once this is filled, RunSendToSetup takes the menu branch and never gets to the shortcuts.
  os.menus.emplace();
  for (const char* name : {"GNOME Files", "Dolphin", "Thunar"}) {
    // The entry is the file manager's name and its path; the menu starts without the program and
    // with no failure set.
    os.menus->menus.push_back({{name, std::string("/home/u/") + name}, false, ""});
  }
  return os;
}

const std::vector<std::string> kAddedLines = {"GNOME Files に登録しました: /home/u/GNOME Files",
                                              "Dolphin に登録しました: /home/u/Dolphin",
                                              "Thunar に登録しました: /home/u/Thunar"};

TEST(RunSendToSetup, MenusFromACleanStartAreAllAddedThenAllRemoved) {
  FakePlatform os = WithMenus();
  os.confirm_answers = {true, true};
  EXPECT_TRUE(RunSendToSetup(os));
  EXPECT_TRUE(Logged(os, "confirm: " + MenuRegistrationQuestion()));
  // Present() comes before the question because its result picks the wording as well as the later
  // call.
  EXPECT_EQ(os.menus->log, (std::vector<std::string>{"present", "add all: /opt/tabelko/tabelko"}));
  EXPECT_EQ(os.reported, kAddedLines) << "one line for each entry, in the menus' order";
  EXPECT_EQ(os.reports, 1) << "reported together, once the setup is over";
  EXPECT_TRUE(os.messages.empty());

  os.reported.clear();
  os.menus->log.clear();
  EXPECT_TRUE(RunSendToSetup(os));
  EXPECT_TRUE(Logged(os, "confirm: " + MenuRemovalQuestion()));
  EXPECT_EQ(os.menus->log, (std::vector<std::string>{"present", "remove all"}));
  EXPECT_EQ(os.reported, (std::vector<std::string>{"GNOME Files から削除しました: /home/u/GNOME Files",
                                                   "Dolphin から削除しました: /home/u/Dolphin",
                                                   "Thunar から削除しました: /home/u/Thunar"}));
  // os.log was not cleared between the starts, so this covers both of them.
  EXPECT_FALSE(Logged(os, "save link:")) << "the Windows shortcut plays no part";
}

TEST(RunSendToSetup, AnyOneEntryPresentMeansRegisteredAndTheRemovalTakesItOut) {
  // Tries the entry in first, middle and last place, so a check of one fixed menu would not pass.
  for (size_t present = 0; present < 3; ++present) {
    FakePlatform os = WithMenus();
    os.menus->menus[present].present = true;
    os.confirm_answers = {true};
    EXPECT_TRUE(RunSendToSetup(os));
    EXPECT_TRUE(Logged(os, "confirm: " + MenuRemovalQuestion())) << present;
    ASSERT_EQ(os.reported.size(), 1u) << present;
    EXPECT_TRUE(os.reported[0].starts_with(os.menus->menus[present].entry.file_manager + " から削除しました"));
    for (const auto& menu : os.menus->menus) EXPECT_FALSE(menu.present);
  }
}

TEST(RunSendToSetup, NoToTheMenuQuestionAsksNothingOfTheMenus) {
  for (bool present : {false, true}) {
    FakePlatform os = WithMenus();
    os.menus->menus[1].present = present;
    os.confirm_answers = {false};
    EXPECT_TRUE(RunSendToSetup(os));
    // Choosing the question takes one look at the entries; after a No, neither AddAll nor
    // RemoveAll is called.
    EXPECT_EQ(os.menus->log, std::vector<std::string>{"present"});
    EXPECT_EQ(os.reports, 0) << "nothing changed, nothing to report";
    EXPECT_TRUE(os.messages.empty());
  }
}

TEST(RunSendToSetup, AMenuThatCannotBeChangedIsShownAndTheRunFails) {
  FakePlatform os = WithMenus();
  // The failure is on the last menu, so the two lines expected in the report are the first two of
  // kAddedLines.
  os.menus->menus[2].failure = "ファイルの形式を読み取れないため、そのままにしました (3 行 7 桁)";
  os.confirm_answers = {true};
  EXPECT_EQ(RunProgram(os), 1);
  EXPECT_EQ(os.reported, std::vector<std::string>(kAddedLines.begin(), kAddedLines.begin() + 2))
      << "the others are still added";
  // The message gives the path first, then the file manager, then the reason, whereas the success
  // lines start with the file manager.
  EXPECT_EQ(os.messages, std::vector<std::string>{"/home/u/Thunar: Thunar のメニューを変更できません: "
                                                  "ファイルの形式を読み取れないため、そのままにしました (3 行 7 桁)"});
  EXPECT_TRUE(os.error_boxes.empty());
}

TEST(RunSendToSetup, WithoutAPlaceForTheMenusTheBannerAlone) {
  FakePlatform os = WithMenus();
  os.menus->have_place = false;
  os.confirm_answers = {true};
  // Having no place for the entries is not a failure, so the status stays 0.
  EXPECT_EQ(RunProgram(os), 0);
  EXPECT_EQ(os.messages, std::vector<std::string>{AboutBanner()});
  EXPECT_FALSE(Logged(os, "confirm:"));
  // Not even "present" is logged: HavePlace() is asked first and ends the setup.
  EXPECT_TRUE(os.menus->log.empty());
}

}  // namespace
}  // namespace tabelko
