/*
 * Drives the POSIX file layer, the path helpers and the text codec directly, without a
 * PosixPlatform around them. The file tests pass one shared set of open inputs through the calls:
 * OpenPosixInput is given the set when it opens an input, and CreatePosixOutput consults it before
 * it writes over a file. A refusal arrives as an AppError, which ErrorText turns into a string to
 * compare with the exact Japanese message. Some tests change the state of the whole process
 * (umask, file size limit, signal handling) and put it back before they end, so tests cannot share
 * a process in parallel threads.
 */
#include "hosts/posix/posix_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/errno_text.h"
#include "platform/error.h"
#include "hosts/posix/posix_codec.h"
#include "hosts/posix/posix_files.h"
#include "tests/test_folder.h"

namespace tabelko {
namespace {

// The stream is a temporary, so the contents are flushed and the file closed before the function
// returns. An existing file is truncated in place: its inode stays, and with it its other names
// and its permissions.
void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// A missing file reads as an empty string, just as an empty one does, so a comparison with "" does
// not prove that the file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Only AppError is turned into text; any other exception goes on to the test framework and fails
// the test. A reader or writer that the action creates and doesn't keep is destroyed inside it,
// without Close unless the action calls it.
std::string ErrorText(const std::function<void()>& action) {
  try {
    action();
  } catch (const AppError& e) {
    return e.message();
  }
  return "no error";
}

// The common reasons have texts of their own; the rest keep their number.
TEST(PosixFiles, ErrnoMapsOntoFileFailureTexts) {
  const std::pair<int, std::string> cases[] = {
      {ENOENT, "ファイルが見つかりません"},
      {ENOTDIR, "フォルダーが見つかりません"},
      {ENAMETOOLONG, "ファイル名が長すぎます"},
      {EMFILE, "オープンしたファイルが多すぎます"},
      {EACCES, "ファイルへのアクセスが拒否されました"},
      {EPERM, "ファイルへのアクセスが拒否されました"},
      {EROFS, "読み取り専用のファイル システムです"},
      {ENOSPC, "ディスクがいっぱいです"},
      {EDQUOT, "ディスクの使用量の制限を超えました"},
      {EIO, "入出力エラーが発生しました"},
      {EAGAIN, "ほかのプログラムがこのファイルを使用中です"},
      {EXDEV, "I/O エラー (18)"},
  };
  for (const auto& [err, text] : cases) EXPECT_EQ(FileErrorFromErrno(err).message(), text) << err;
  // When a file is created, ENOENT can only mean that its folder is missing, so the text differs
  // from the one for opening; EROFS reads the same both ways.
  EXPECT_EQ(CreateErrnoReason(ENOENT), "フォルダーが見つかりません");
  EXPECT_EQ(CreateErrnoReason(EROFS), "読み取り専用のファイル システムです");
}

class PosixFileTest : public ::testing::Test {
 protected:
  // The set is held by a shared pointer because OpenPosixInput takes it that way, while
  // CreatePosixOutput only looks at the set itself. The fixture is built anew for each test, so it
  // starts empty.
  PosixFileTest() : open_inputs(std::make_shared<std::set<PosixPlatform::FileId>>()) {}
  TestFolder dir;
  std::shared_ptr<std::set<PosixPlatform::FileId>> open_inputs;
};

TEST_F(PosixFileTest, PageOverTheOpenInputIsRefusedAndLeavesItIntact) {
  const std::string input = dir / "in.htm";
  WriteFile(input, "keep me");
  ::symlink(input.c_str(), (dir / "link.htm").c_str());
  ::link(input.c_str(), (dir / "hard.htm").c_str());
  auto reader = OpenPosixInput(input, open_inputs);
  // The three spellings differ as strings but lead to one inode, so comparing paths would let the
  // hard link and the "./" form through.
  for (const std::string& spelling : {input, dir / "hard.htm", dir / "./in.htm"}) {
    EXPECT_EQ(ErrorText([&] { CreatePosixOutput(spelling, *open_inputs); }),
              "ページの出力先が入力ファイル自身のため書き込みません")
        << spelling;
  }
  EXPECT_EQ(ReadFile(input), "keep me");
  reader->Close();
  auto writer = CreatePosixOutput(input, *open_inputs);  // no longer open as input
  writer->Close();
  // Nothing was written before Close, so the published page is empty and has replaced the text.
  EXPECT_EQ(ReadFile(input), "");
}

TEST_F(PosixFileTest, LocksHeldElsewhereConflict) {
  const std::string path = dir / "f.txt";
  WriteFile(path, "data");
  const std::string in_use = "ほかのプログラムがこのファイルを使用中です";
  // Another open file description stands for another process.
  int other = ::open(path.c_str(), O_RDWR);
  // Zeroed on purpose: a start and length of 0 cover the whole file however it grows, and the
  // F_OFD commands demand a process ID of 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(ErrorText([&] { OpenPosixInput(path, open_inputs); }), in_use);
  EXPECT_EQ(ErrorText([&] { CreatePosixOutput(path, *open_inputs); }), in_use);
  EXPECT_EQ(ReadFile(path), "data");
  // Setting a read lock through the same open file turns its write lock into a shared one. An
  // input can then be opened beside it, but an output still needs the file to itself.
  lock.l_type = F_RDLCK;
  ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &lock), 0);
  EXPECT_EQ(ErrorText([&] { OpenPosixInput(path, open_inputs)->Close(); }), "no error");  // readers share
  EXPECT_EQ(ErrorText([&] { CreatePosixOutput(path, *open_inputs); }), in_use);
  ::close(other);
}

// A lock of a process (lockf, fcntl F_SETLK: what viewers and editors take)
// tells whose it is, and the message names that program.
TEST_F(PosixFileTest, ALockOfAProcessNamesIt) {
  const std::string path = dir / "f.txt";
  WriteFile(path, "data");
  // Read from the kernel instead of being written out here, since it cuts a process name to 15
  // bytes.
  std::string comm = ReadFile("/proc/self/comm");
  comm.pop_back();  // its line feed
  const std::string named =
      "ほかのプログラム (" + comm + "、プロセス ID " + std::to_string(::getpid()) + ") がこのファイルを使用中です";
  int other = ::open(path.c_str(), O_RDWR);
  // Locks of this process conflict with those of any open file; closing any
  // descriptor of the file lets them go, so each call needs it anew.
  ASSERT_EQ(::lockf(other, F_TLOCK, 0), 0);
  EXPECT_EQ(ErrorText([&] { OpenPosixInput(path, open_inputs); }), named);
  ASSERT_EQ(::lockf(other, F_TLOCK, 0), 0);
  EXPECT_EQ(ErrorText([&] { CreatePosixOutput(path, *open_inputs); }), named);
  EXPECT_EQ(ReadFile(path), "data");
  ::close(other);
}

TEST_F(PosixFileTest, PageIsNeverWrittenThroughALinkNorIntoAnythingButAFile) {
  const std::string target = dir / "precious.txt";
  WriteFile(target, "keep me");
  ::symlink(target.c_str(), (dir / "link.HTM").c_str());
  ::symlink((dir / "nowhere").c_str(), (dir / "dangling.HTM").c_str());
  ::mkfifo((dir / "fifo.HTM").c_str(), 0666);
  ::mkfifo((dir / "read.HTM").c_str(), 0666);
  // Without O_NONBLOCK this open would wait for a writer. With a reader present, opening the pipe
  // for writing would succeed, so the refusal has to come from the kind of file and not from a
  // failed open.
  int reader = ::open((dir / "read.HTM").c_str(), O_RDONLY | O_NONBLOCK);
  const std::pair<std::string, std::string> cases[] = {
      {dir / "link.HTM", "出力先がシンボリック リンクのため書き込みません"},
      {dir / "dangling.HTM", "出力先がシンボリック リンクのため書き込みません"},
      {dir / "fifo.HTM", "出力先が通常のファイルではないため書き込みません"},  // nobody reads: no wait
      {dir / "read.HTM", "出力先が通常のファイルではないため書き込みません"},
      {"/dev/null", "出力先が通常のファイルではないため書き込みません"},
  };
  for (const auto& [path, text] : cases) {
    EXPECT_EQ(ErrorText([&] { CreatePosixOutput(path, *open_inputs); }), text) << path;
  }
  ::close(reader);
  EXPECT_EQ(ReadFile(target), "keep me");
  struct stat st {};
  EXPECT_NE(::stat((dir / "nowhere").c_str(), &st), 0) << "a dangling link's target was created";
}

TEST_F(PosixFileTest, FullDiskSurfacesAtTheLatestOnClose) {
  // A file size limit stands for a full disk: writes past it fail with EFBIG.
  auto writer = CreatePosixOutput(dir / "page.HTM", *open_inputs);
  // These five bytes have to be still waiting in the writer when the limit drops to 2, so that
  // Close is the call that meets it.
  writer->Write("small");
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // Only the soft limit is lowered; the hard one stays, so the old value can be restored without
  // privileges.
  struct rlimit tight = old;
  tight.rlim_cur = 2;
  // By default SIGXFSZ ends the process; ignored, it lets the write return EFBIG.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &tight);
  // Kept and compared only after the limit is restored, because a failure report going to a file
  // would run into the limit as well.
  std::string text = ErrorText([&] { writer->Close(); });
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(text, "ディスクがいっぱいです");
}

TEST_F(PosixFileTest, ThePageIsBuiltAsideAndReplacesTheOldOneWhole) {
  const std::string page = dir / "page.HTM";
  WriteFile(page, "old");
  ::link(page.c_str(), (dir / "backup.HTM").c_str());
  {
    // Leaves its scope without Close, which has to discard what was written.
    auto dropped = CreatePosixOutput(page, *open_inputs);
    dropped->Write("never seen");
  }
  EXPECT_EQ(ReadFile(page), "old") << "a page not closed takes no name";
  auto writer = CreatePosixOutput(page, *open_inputs);
  EXPECT_EQ(writer->path(), page);
  writer->Write("new");
  EXPECT_EQ(ReadFile(page), "old") << "visible before it is whole";
  writer->Close();
  EXPECT_EQ(ReadFile(page), "new");
  // The rename moves only the name page.HTM to a new inode. Had the page been rewritten in place,
  // this second name would read "new" too.
  EXPECT_EQ(ReadFile(dir / "backup.HTM"), "old") << "another name of the old page";
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "")) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"backup.HTM", "page.HTM"})) << "nothing else in the folder";
}

TEST_F(PosixFileTest, TheNewPageTakesTheOldPagesPermissions) {
  // Pinned so that the expected modes don't depend on the environment. A mask of 022 would cut
  // 0664 down to 0644, so that case shows the old mode being applied in spite of the mask.
  const mode_t umask_before = ::umask(022);
  const std::pair<mode_t, mode_t> cases[] = {{0600, 0600}, {0640, 0640}, {0664, 0664}};
  for (const auto& [old_mode, expected] : cases) {
    const std::string page = dir / "page.HTM";
    WriteFile(page, "old");
    ::chmod(page.c_str(), old_mode);
    auto writer = CreatePosixOutput(page, *open_inputs);
    writer->Write("new");
    writer->Close();
    struct stat st {};
    ASSERT_EQ(::stat(page.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, expected) << std::oct << old_mode;
    EXPECT_EQ(ReadFile(page), "new");
    ::unlink(page.c_str());
  }
  // A new page follows the umask.
  auto writer = CreatePosixOutput(dir / "new.HTM", *open_inputs);
  writer->Close();
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new.HTM").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ::umask(umask_before);
}

// What was read may be part of two versions: the input's end says so.
TEST_F(PosixFileTest, AnInputThatChangesWhileReadFailsAtItsEnd) {
  const std::string path = dir / "in.txt";
  const std::string changed = "入力ファイルが読み込みの途中で変更されました";
  auto later = [](const std::string& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    // The first entry is the access time, kept as it is; the second is the modification time,
    // moved on by one second. Overwriting "abc" with "XYZ" leaves the size at 6 and may fall
    // within the same clock tick, so the time must be moved by hand.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 1;  // the time is the case's, not the clock's
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  };
  const std::pair<std::string, std::function<void()>> cases[] = {
      {"no error", [] {}},
      {changed, [&] { ::truncate(path.c_str(), 0); }},
      {changed, [&] { std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "XYZ"; later(path); }},
      {changed, [&] { std::ofstream(path, std::ios::app | std::ios::binary) << "more"; }},
      {changed, [&] {
         // The replacement has the same contents, size and times as the original. What differs is
         // that the path now leads to another inode.
         WriteFile(path + ".new", "abcdef");
         struct stat st {};
         ::stat(path.c_str(), &st);
         struct timespec times[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, (path + ".new").c_str(), times, 0);
         ::rename((path + ".new").c_str(), path.c_str());
       }},
  };
  for (const auto& [text, change] : cases) {
    WriteFile(path, "abcdef");
    auto reader = OpenPosixInput(path, open_inputs);
    char buffer[4];
    // Takes three of the six bytes, so the change falls between the first read and the end.
    EXPECT_EQ(reader->Read(buffer, 3), 3u);
    change();
    EXPECT_EQ(ErrorText([&] {
      while (reader->Read(buffer, sizeof buffer) > 0) {
      }
    }),
              text);
    reader->Close();
  }
}

TEST_F(PosixFileTest, APageNamePastTheLimitIsShortened) {
  const std::string base(252, 'p');  // base.HTM is 256 bytes
  // The name would be 252 + 4 = 256 bytes, one past the usual limit of 255. One "p" is dropped
  // from the base and the extension stays whole: 251 + 4 = 255. The writer knows the shortened
  // path before Close.
  auto writer = CreatePosixOutput(dir / base + ".HTM", *open_inputs);
  EXPECT_EQ(writer->path(), dir / std::string(251, 'p') + ".HTM");
  writer->Write("page");
  writer->Close();
  EXPECT_EQ(ReadFile(dir / std::string(251, 'p') + ".HTM"), "page");
}

TEST_F(PosixFileTest, AnInputThatIsNoFileOrIsBeingConvertedIsRefusedAtOnce) {
  ::mkfifo((dir / "fifo.txt").c_str(), 0666);
  // A pipe without a writer would block a plain open, and /dev/zero would never come to an end, so
  // the kind of file has to be checked before any reading.
  for (const std::string& path : {dir / "fifo.txt", std::string("/dev/zero"), std::string("/dev/null")}) {
    EXPECT_EQ(ErrorText([&] { OpenPosixInput(path, open_inputs); }), "入力ファイルが通常のファイルではないため読みません")
        << path;
  }
  const std::string input = dir / "in.txt";
  WriteFile(input, "data");
  ::link(input.c_str(), (dir / "same.txt").c_str());
  // Another open file description stands for another run.
  int other = ::open(input.c_str(), O_RDONLY);
  // The lock belongs to the open file, not to the path, so it also holds for the second name.
  // LOCK_NB makes a conflict fail the test instead of hanging it.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  for (const std::string& path : {input, dir / "same.txt"}) {
    EXPECT_EQ(ErrorText([&] { OpenPosixInput(path, open_inputs); }),
              "この入力ファイルは、ほかで実行中の Tabelko か、ほかのプログラムが使用中です")
        << path;
  }
  ::close(other);
  // The reader holds the run's lock itself, so the same file under its other name is refused even
  // within one process.
  auto reader = OpenPosixInput(input, open_inputs);
  EXPECT_EQ(ErrorText([&] { OpenPosixInput(dir / "same.txt", open_inputs); }),
            "この入力ファイルは、ほかで実行中の Tabelko か、ほかのプログラムが使用中です");
}

TEST(PosixChildPrograms, PathsNeverReadAsOptions) {
  EXPECT_EQ(NotAnOption("/abs/-x.HTM"), "/abs/-x.HTM");
  EXPECT_EQ(NotAnOption("-x.HTM"), "./-x.HTM");
  // A relative path gets the prefix even where it starts with no hyphen.
  EXPECT_EQ(NotAnOption("sub/-x.HTM"), "./sub/-x.HTM");
  EXPECT_EQ(NotAnOption("--help"), "./--help");
}

TEST_F(PosixFileTest, FolderAndMissingFile) {
  EXPECT_EQ(ErrorText([&] { OpenPosixInput(dir / "none", open_inputs); }), "ファイルが見つかりません");
  EXPECT_EQ(ErrorText([&] { CreatePosixOutput(dir / "none/x.HTM", *open_inputs); }), "フォルダーが見つかりません");
  ::mkdir((dir / "sub").c_str(), 0755);
  // A folder gets the access text, not the one that pipes and devices get. FindFirstPosix does
  // find it and marks it as a folder.
  EXPECT_EQ(ErrorText([&] { OpenPosixInput(dir / "sub", open_inputs); }), "ファイルへのアクセスが拒否されました");
  auto found = FindFirstPosix(dir / "sub");
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->is_directory);
}

// A wildcard is a character of the name: "a*.txt" beside "ab.txt" names nothing.
TEST_F(PosixFileTest, ANameIsANameWhateverItsCharacters) {
  WriteFile(dir / "ab.txt", "x");
  WriteFile(dir / "[a].txt", "x");
  struct Case {
    const char* name;
    bool found;
  } cases[] = {
      {"ab.txt", true}, {"a*.txt", false}, {"a?.txt", false}, {"*", false}, {"[a].txt", true}, {"a.txt", false},
  };
  // Read as a pattern, "[a].txt" would match "a.txt"; here it finds only the file that bears those
  // very characters.
  for (const Case& c : cases) {
    auto found = FindFirstPosix(dir / c.name);
    EXPECT_EQ(found.has_value(), c.found) << c.name;
    if (found) {
      EXPECT_EQ(found->name, c.name);
    }
  }
}

TEST(PosixCodec, Utf8AndShiftJis) {
  PosixCodec utf8("UTF-8");
  EXPECT_EQ(utf8.ToWide("東京"), u"東京");
  // The literal is split because "\xffb" would be read as one hexadecimal escape. The invalid byte
  // becomes a single U+FFFD and the text after it survives.
  EXPECT_EQ(utf8.ToWide("a\xff" "b"), u"a\uFFFDb");
  EXPECT_EQ(utf8.AnsiCodePage().IsLeadByte(0x81), false);
  PosixCodec c_locale("ANSI_X3.4-1968");
  EXPECT_EQ(c_locale.ToWide("東京"), u"東京");  // the C locale reads as UTF-8
  PosixCodec sjis("SHIFT_JIS");
  EXPECT_TRUE(sjis.AnsiCodePage().IsLeadByte(0x81));
  EXPECT_EQ(sjis.ToWide("\x93\x8c\x8b\x9e"), u"東京");
  EXPECT_EQ(sjis.FromWide(u"東京"), "\x93\x8c\x8b\x9e");
  EXPECT_EQ(sjis.ToWide("a\x81"), u"a\uFFFD");  // a lead byte at the end does not convert
  std::string line = "a";  // longer than the buffer it goes through, a character across each of its ends
  // The leading "a" puts each two-byte character at an odd offset, so a buffer of even size cuts
  // one in half at each of its ends. The whole line is 1 + 2 * 50000 = 100001 bytes.
  for (int i = 0; i < 50000; ++i) line += "\x93\x8c";
  EXPECT_EQ(sjis.ToWide(line), u"a" + std::u16string(50000, u'東'));
  // The second byte of the first character is 0x6d, an ASCII "m" when taken alone, so Shift_JIS
  // text can't be searched byte by byte.
  EXPECT_EQ(sjis.FromUtf8("確認"), "\x8a\x6d\x94\x46");
}

}  // namespace
}  // namespace tabelko
