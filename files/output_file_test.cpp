/*
 * Tests output naming, pending files, whole-file replacement and scratch files against real
 * folders, processes and signals. Tests over kKinds run the same steps for both ways of creating a
 * pending file, which have to end with the same visible result. A pending file is created, usually
 * filled through its descriptor, then published, put in place of another or dropped; after that
 * the folder listing shows whether anything was left behind. The signal test forks a child,
 * because the signal has to end a process.
 */
#include "files/output_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/test_folder.h"
#include "platform/errno_text.h"

namespace tabelko {
namespace {

using ::testing::ElementsAre;

TEST(OutputNameTest, NamesAfterTheInput) {
  // A dot at the very start of the name begins no extension, so ".hidden" stays whole, and only
  // the last extension goes from "archive.tar.gz".
  struct Case {
    const char* input;
    const char* folder;
    const char* base;
  } cases[] = {
      {"/data/sales.txt", "/data", "sales"},
      {"/data/archive.tar.gz", "/data", "archive.tar"},
      {"/data/noext", "/data", "noext"},
      {"/data/.hidden", "/data", ".hidden"},
      {"/top.txt", "/", "top"},
      {"relative.txt", ".", "relative"},
      {"/dir.v2/file", "/dir.v2", "file"},
      {"", ".", "Tabelko"},
  };
  for (const Case& c : cases) {
    OutputName name = OutputNameFor(c.input);
    EXPECT_EQ(name.folder, c.folder) << c.input;
    EXPECT_EQ(name.base, c.base) << c.input;
  }
  EXPECT_EQ(CandidatePath({"/", "top"}, ".xlsx", 1), "/top.xlsx");
  EXPECT_EQ(CandidatePath({"/d", "top"}, ".docx", 3), "/d/top (3).docx");
  // Past the limit the base is cut, the number and the extension stay.
  EXPECT_EQ(CandidatePath({"/d", "abcdefgh"}, ".xlsx", 1, 10), "/d/abcde.xlsx");
  // The suffix " (2).xlsx" takes 9 of the 10 bytes, which leaves one for the base.
  EXPECT_EQ(CandidatePath({"/d", "abcdefgh"}, ".xlsx", 2, 10), "/d/a (2).xlsx");
}

// The cut falls between characters of the encoding names are read in: the
// locale's character set, UTF-8 in the C locale.
TEST(OutputNameTest, ALongBaseIsCutAtACharacterBoundary) {
  // The room for the base is |name_max| less the suffix: 12 - 5 = 7 bytes hold two three-byte
  // kanji, 10 - 5 = 5 hold one. In the last row 7 - 5 = 2 holds none, so the base comes back
  // uncut.
  struct Case {
    const char* locale;
    std::string base;
    std::string suffix;
    size_t name_max;
    std::string fitted;
  } cases[] = {
      {"C.UTF-8", "abc", ".xlsx", 255, "abc"},
      {"C.UTF-8", "\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2", ".xlsx", 12, "\xe6\xbc\xa2\xe6\xbc\xa2"},  // three kanji
      {"C.UTF-8", "\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2", ".xlsx", 10, "\xe6\xbc\xa2"},
      {"C.UTF-8", "a\xe6\xbc\xa2", ".HTM", 6, "a"},
      {"ja_JP.SJIS", "\x95\x5c\x95\x5c", ".HTM", 7, "\x95\x5c"},  // the second byte 0x5C is a trail byte
      {"ja_JP.SJIS", "a\x95\x5c", ".HTM", 6, "a"},
      // The C locale's names are read as UTF-8: never half a character.
      {"C", "\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2", ".xlsx", 12, "\xe6\xbc\xa2\xe6\xbc\xa2"},
      {"C", "a\xe6\xbc\xa2", ".HTM", 7, "a"},
      {"C", "ab\xff\xfe", ".HTM", 7, "ab\xff"},  // bytes of no character stand for themselves
      // When not one character fits, the name is left to fail as it is.
      {"C.UTF-8", "\xe6\xbc\xa2", ".xlsx", 7, "\xe6\xbc\xa2"},
  };
  // Copied, because a later setlocale call may overwrite the string it returned; the locale
  // belongs to the whole process and is put back for the tests that follow.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  for (const Case& c : cases) {
    // The test needs these locales installed on the machine.
    ASSERT_NE(std::setlocale(LC_CTYPE, c.locale), nullptr) << c.locale;
    EXPECT_EQ(FittingBase(c.base, c.suffix, c.name_max), c.fitted) << c.locale << " " << c.name_max;
  }
  std::setlocale(LC_CTYPE, before.c_str());
  TestFolder folder;
  EXPECT_EQ(NameMax(folder.path()), 255u);
}

using Creator = Result<std::unique_ptr<PendingFile>> (*)(const std::string&);
struct Kind {
  const char* name;
  Creator create;
};
// Create may fall back to the hidden kind, so CreateHidden is listed to make that path run even
// where unnamed files work.
const Kind kKinds[] = {{"unnamed where possible", &PendingFile::Create}, {"hidden", &PendingFile::CreateHidden}};

// Writes straight to the descriptor, so nothing waits in a stream buffer when the file is
// published. A failed ASSERT here leaves this helper only, and the calling test goes on.
void WriteText(const PendingFile& file, std::string_view text) {
  ASSERT_EQ(::write(file.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(PendingFileTest, TakesTheNextFreeNameAndLeavesOthersAlone) {
  for (const Kind& kind : kKinds) {
    TestFolder folder;
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next step.
    std::ofstream(folder / "r.xlsx") << "old";
    std::ofstream(folder / "r (2).xlsx") << "older";
    auto file = kind.create(folder.path());
    ASSERT_TRUE(file.ok()) << kind.name << ": " << file.reason();
    WriteText(*file.value(), "new");
    Result<std::string> path = file.value()->Publish("r", ".xlsx");
    ASSERT_TRUE(path.ok()) << kind.name << ": " << path.reason();
    EXPECT_EQ(path.value(), folder / "r (3).xlsx") << kind.name;
    // Destroying a published file must not take its new name away.
    file.value().reset();
    // The space in "r (2).xlsx" sorts before the dot in "r.xlsx".
    EXPECT_THAT(folder.Entries(), ElementsAre("r (2).xlsx", "r (3).xlsx", "r.xlsx")) << kind.name;
    std::string text;
    std::ifstream(folder / "r.xlsx") >> text;
    EXPECT_EQ(text, "old");
    std::ifstream(folder / "r (3).xlsx") >> text;
    EXPECT_EQ(text, "new") << kind.name;
  }
}

TEST(PendingFileTest, ReplacesTheOldFileWholeAndLeavesItsOtherNamesAlone) {
  for (const Kind& kind : kKinds) {
    TestFolder folder;
    std::ofstream(folder / "p.HTM") << "old";
    // A second hard link keeps the old content reachable: writing into the old file would show up
    // in backup.HTM, renaming over it does not.
    ASSERT_EQ(::link((folder / "p.HTM").c_str(), (folder / "backup.HTM").c_str()), 0);
    auto file = kind.create(folder.path());
    ASSERT_TRUE(file.ok()) << kind.name;
    WriteText(*file.value(), "new");
    Status replaced = file.value()->Replace(folder / "p.HTM");
    ASSERT_TRUE(replaced.ok()) << kind.name << ": " << replaced.reason();
    EXPECT_FALSE(file.value()->Replace(folder / "p.HTM").ok()) << "twice";
    file.value().reset();
    EXPECT_THAT(folder.Entries(), ElementsAre("backup.HTM", "p.HTM")) << kind.name;
    std::string text;
    std::ifstream(folder / "p.HTM") >> text;
    EXPECT_EQ(text, "new") << kind.name;
    std::ifstream(folder / "backup.HTM") >> text;
    EXPECT_EQ(text, "old") << kind.name;
  }
  // What cannot be replaced stays, and nothing is left beside it.
  for (const Kind& kind : kKinds) {
    TestFolder folder;
    // A rename cannot put a plain file over a folder and reports EISDIR.
    ASSERT_EQ(::mkdir((folder / "p.HTM").c_str(), 0777), 0);
    auto file = kind.create(folder.path());
    ASSERT_TRUE(file.ok());
    Status replaced = file.value()->Replace(folder / "p.HTM");
    EXPECT_FALSE(replaced.ok()) << kind.name;
    EXPECT_EQ(replaced.system_error(), EISDIR) << kind.name;
    file.value().reset();
    EXPECT_THAT(folder.Entries(), ElementsAre("p.HTM")) << kind.name;
  }
}

TEST(PendingFileTest, ANewFileSystemTakesTheUnnamedKind) {
  TestFolder folder;
  auto file = PendingFile::Create(folder.path());
  ASSERT_TRUE(file.ok());
  // The test folder lies on a file system with O_TMPFILE (tmpfs, ext4).
  EXPECT_TRUE(file.value()->unnamed());
  EXPECT_TRUE(folder.Entries().empty()) << "visible before it is published";
}

TEST(PendingFileTest, DroppedOrFailedLeavesNothing) {
  for (const Kind& kind : kKinds) {
    TestFolder folder;
    auto file = kind.create(folder.path());
    ASSERT_TRUE(file.ok());
    WriteText(*file.value(), "half");
    file.value().reset();
    EXPECT_TRUE(folder.Entries().empty()) << kind.name;
  }
  // A folder gone by the time the name is taken.
  TestFolder parent;
  std::string gone = parent / "gone";
  ASSERT_EQ(::mkdir(gone.c_str(), 0777), 0);
  auto file = PendingFile::Create(gone);
  // Only an unnamed file lets the rmdir below succeed, since a hidden one would be an entry in the
  // folder.
  ASSERT_TRUE(file.ok() && file.value()->unnamed());
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  Result<std::string> path = file.value()->Publish("r", ".docx");
  EXPECT_FALSE(path.ok());
  EXPECT_EQ(path.reason(), ErrnoReason(ENOENT));
  EXPECT_TRUE(parent.Entries().empty());
}

// A process that holds a hidden pending file in |folder| when it gets |signal_number|.
int StatusOfInterruptedHolder(const std::string& folder, int signal_number) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    auto file = PendingFile::CreateHidden(folder);
    char byte = file.ok() ? 'y' : 'n';
    // Sent once the file exists, so the parent's signal cannot arrive before there is a name to
    // remove. _exit skips the exit handlers inherited from the parent.
    if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  char byte = 0;
  if (::read(ready[0], &byte, 1) != 1 || byte != 'y') return -1;
  ::close(ready[0]);
  ::close(ready[1]);
  ::kill(child, signal_number);
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(PendingFileTest, ACatchableSignalRemovesTheHiddenFileAndStillEndsTheProcess) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGRTMIN}) {
    TestFolder folder;
    int status = StatusOfInterruptedHolder(folder.path(), signal_number);
    // Tells an end by the signal from a normal exit, which a handler calling exit would give.
    ASSERT_TRUE(WIFSIGNALED(status)) << signal_number;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_TRUE(folder.Entries().empty()) << signal_number;
  }
}

// Reads every byte, white space included; a file that cannot be opened gives an empty string.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ReplaceFileWholeTest, AFailureLeavesTheOldFileAndNoScratchFile) {
  TestFolder temp;
  std::string target = temp / "taken";
  std::filesystem::create_directories(target + "/inside");  // a folder that no rename may replace
  EXPECT_FALSE(ReplaceFileWhole(target, "new", 0644).ok());
  EXPECT_TRUE(std::filesystem::is_directory(target + "/inside"));
  EXPECT_EQ(temp.Entries(), std::vector<std::string>{"taken"});
  Status missing = ReplaceFileWhole(temp / "no folder/file", "new", 0644);
  EXPECT_EQ(missing.reason(), CreateErrnoReason(ENOENT));

  std::string file = temp / "file";
  std::string elsewhere = temp / "elsewhere";
  std::ofstream(elsewhere) << "theirs";
  std::filesystem::create_symlink(elsewhere, file);
  EXPECT_TRUE(ReplaceFileWhole(file, "mine", 0640).ok());
  EXPECT_FALSE(std::filesystem::is_symlink(file)) << "the link is replaced";
  EXPECT_EQ(Contents(file), "mine");
  EXPECT_EQ(Contents(elsewhere), "theirs") << "nothing is written through it";
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
}

TEST(ScratchFileTest, LeavesNoNameBehind) {
  TestFolder folder;
  Result<FILE*> file = OpenScratchFile(folder.path());
  ASSERT_TRUE(file.ok());
  ASSERT_GE(std::fputs("scratch", file.value()), 0);
  // Flushing moves the text from the stream's buffer into the file, so the listing is taken while
  // the file holds data.
  ASSERT_EQ(std::fflush(file.value()), 0);
  EXPECT_TRUE(folder.Entries().empty());
  std::fclose(file.value());
}

}  // namespace
}  // namespace tabelko
