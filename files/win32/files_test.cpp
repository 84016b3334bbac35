// The Windows form of the file layer, under Wine: wide names, the next free
// name, nothing replaced that must stay, nothing hidden left behind.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "files/spool.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "tests/wine/remove_tree.h"

namespace tabelko {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using wine_test::RemoveTree;

// wchar_t and char16_t are both 16 bits wide on Windows but distinct types, so the units are
// copied one by one.
std::wstring Wide(const std::string& path) {
  std::u16string wide = Wtf8ToWide(path);
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(const std::wstring& wide) {
  return WideToWtf8(std::u16string(wide.begin(), wide.end()));
}

/// Names of the entries of |folder|, sorted, hidden ones too.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW((Wide(folder) + L"\\*").c_str(), &data);
  // A folder that cannot be listed gives no names, the same result as an empty one.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(search, &data));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh folder, named beyond the ANSI code page, removed with its files.
class WideFolder {
 public:
  WideFolder() {
    // The process id keeps runs at the same time apart, the counter the folders within one run.
    static int counter = 0;
    path_ = TempFolder() + "\\Zo\xc3\xab \xed\x95\x9c\xea\xb8\x80 " + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++counter);
    EXPECT_TRUE(CreateDirectoryW(Wide(path_).c_str(), nullptr)) << path_;
  }
  // The tests declare the folder before the files they make in it, so those are closed first and
  // the tree is removed last.
  ~WideFolder() { RemoveTree(Wide(path_)); }
  WideFolder(const WideFolder&) = delete;
  WideFolder& operator=(const WideFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

  std::vector<std::string> Entries() const { return EntriesOf(path_); }

 private:
  std::string path_;
};

// ASSERT_NE returns from this function only: the calling test goes on, with the failure recorded.
void Put(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  CloseHandle(file);
}

// Reads at most 256 bytes, enough for the short texts used here. A file that cannot be opened
// gives a marker text, which sets it apart from an empty file.
std::string Contents(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<none>";
  char buffer[256];
  DWORD n = 0;
  ReadFile(file, buffer, sizeof buffer, &n, nullptr);
  CloseHandle(file);
  return std::string(buffer, n);
}

// A path that does not exist gives INVALID_FILE_ATTRIBUTES, in which every bit is set.
DWORD Attributes(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()); }

TEST(Win32OutputNameTest, NamesAfterTheInputAndCountsUtf16Units) {
  // Only the last extension goes, so archive.tar.gz keeps "archive.tar". The root keeps its
  // backslash, since "C:" alone means the current folder of that drive. An input without a folder
  // gives ".", and an empty input gets a fixed base.
  struct Case {
    const char* input;
    const char* folder;
    const char* base;
  } cases[] = {
      {"C:\\data\\sales.txt", "C:\\data", "sales"},
      {"C:/data/archive.tar.gz", "C:/data", "archive.tar"},
      {"C:\\top.txt", "C:\\", "top"},
      {"\\\\server\\share\\a.b.csv", "\\\\server\\share", "a.b"},
      {"relative.txt", ".", "relative"},
      {"", ".", "Tabelko"},
  };
  for (const Case& c : cases) {
    OutputName name = OutputNameFor(c.input);
    EXPECT_EQ(name.folder, c.folder) << c.input;
    EXPECT_EQ(name.base, c.base) << c.input;
  }
  // The five units of ".xlsx" come off name_max first. At 7, two units remain, which hold two
  // kanji of the three. At 8, three remain: one emoji fits, a second would need four. At 6, one
  // remains, too few for an emoji, so the base comes back uncut.
  struct Fit {
    std::string base;
    size_t name_max;
    std::string fitted;
  } fits[] = {
      {"abc", 255, "abc"},
      {"\xe6\xbc\xa2\xe6\xbc\xa2\xe6\xbc\xa2", 7, "\xe6\xbc\xa2\xe6\xbc\xa2"},  // a kanji is one unit, not three bytes
      {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 8, "\xf0\x9f\x98\x80"},           // an emoji is two units
      {"a\xf0\x9f\x98\x80", 7, "a"},                                          // never half of one
      {"\xf0\x9f\x98\x80", 6, "\xf0\x9f\x98\x80"},                             // nothing fits: left to fail
  };
  for (const Fit& fit : fits) {
    EXPECT_EQ(FittingBase(fit.base, ".xlsx", fit.name_max), fit.fitted) << fit.name_max;
  }
  WideFolder folder;
  EXPECT_EQ(NameMax(folder.path()), 255u);
}

// Three kinds of taken name stand in the way: an ordinary file, a read-only file and a folder.
// Publish has to count past them to "r (4).xlsx" and leave them as they were.
TEST(Win32PendingFileTest, BuildsHiddenAndTakesTheNextFreeNameUnderAWideFolder) {
  WideFolder folder;
  Put(folder / "r.xlsx", "old");
  Put(folder / "r (2).xlsx", "older");
  ASSERT_TRUE(SetFileAttributesW(Wide(folder / "r (2).xlsx").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(CreateDirectoryW(Wide(folder / "r (3).xlsx").c_str(), nullptr));
  auto file = PendingFile::Create(folder.path());
  ASSERT_TRUE(file.ok()) << file.reason();
  // The file has a real name while it is being built, so path() is an entry of the folder whose
  // name and attributes can be looked at.
  EXPECT_FALSE(file.value()->unnamed());
  const std::string hidden = file.value()->path();
  EXPECT_THAT(hidden.substr(folder.path().size() + 1), StartsWith(".tabelko-"));
  EXPECT_TRUE(Attributes(hidden) & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(WriteAll(file.value()->fd(), "new").ok());

  Result<std::string> path = file.value()->Publish("r", ".xlsx");
  ASSERT_TRUE(path.ok()) << path.reason();
  EXPECT_EQ(path.value(), folder.path() + "\\r (4).xlsx");
  // One PendingFile publishes once: this call must fail, and the listing below shows that it made
  // no "r (5).xlsx".
  EXPECT_FALSE(file.value()->Publish("r", ".xlsx").ok()) << "twice";
  // Closes the file before its contents are checked: Contents shares for reading only, so its open
  // would fail while a handle with write access lives.
  file.value().reset();
  // A space sorts before a dot, which puts "r.xlsx" last.
  EXPECT_THAT(folder.Entries(), ElementsAre("r (2).xlsx", "r (3).xlsx", "r (4).xlsx", "r.xlsx"));
  EXPECT_EQ(Contents(folder / "r (4).xlsx"), "new");
  EXPECT_FALSE(Attributes(folder / "r (4).xlsx") & FILE_ATTRIBUTE_HIDDEN) << "published as an ordinary file";
  EXPECT_EQ(Contents(folder / "r.xlsx"), "old");
  EXPECT_EQ(Contents(folder / "r (2).xlsx"), "older");
}

// Every failure: a Status with the system's reason, nothing published and
// no hidden file left.
TEST(Win32PendingFileTest, AFailureOrADroppedFileLeavesNothing) {
  WideFolder folder;
  {
    // Never published, so the destructor at the end of the block has to take the hidden file away.
    auto dropped = PendingFile::Create(folder.path());
    ASSERT_TRUE(dropped.ok());
    ASSERT_TRUE(WriteAll(dropped.value()->fd(), "half").ok());
  }
  EXPECT_THAT(folder.Entries(), IsEmpty()) << "dropped";

  auto refused = PendingFile::Create(folder.path());
  ASSERT_TRUE(refused.ok());
  Result<std::string> path = refused.value()->Publish("a<b", ".docx");  // a name Windows refuses
  EXPECT_FALSE(path.ok());
  EXPECT_FALSE(path.reason().empty());
  EXPECT_TRUE(Attributes(refused.value()->path()) & FILE_ATTRIBUTE_HIDDEN) << "hidden again while it waits";
  // The failed Publish must not count as a published file, or the hidden one would stay behind
  // here.
  refused.value().reset();
  EXPECT_THAT(folder.Entries(), IsEmpty()) << "refused name";

  struct Case {
    const char* name;
    std::string folder;
  } cases[] = {
      {"a folder that is not there", folder / "absent"},
      {"a file where the folder should be", folder / "plain"},
  };
  // The table above holds just the paths, so the file can be made after it. It turns the second
  // path into a file where a folder is needed.
  Put(folder / "plain", "x");
  for (const Case& c : cases) {
    auto none = PendingFile::Create(c.folder);
    EXPECT_FALSE(none.ok()) << c.name;
    EXPECT_FALSE(none.reason().empty()) << c.name;
  }
  EXPECT_THAT(folder.Entries(), ElementsAre("plain"));
  // The loop asks for some reason, whatever its text; a missing folder must give this exact one.
  auto absent = PendingFile::Create(folder / "absent");
  EXPECT_EQ(absent.reason(), FileFailureText(code::kPathNotFound));
}

// Takes four targets in turn: a file that exists, a name still free, a folder, and a path whose
// folder is missing. The listings in between would show a temporary file left by a success or a
// failure.
TEST(Win32PendingFileTest, ReplacesWholeOrLeavesTheOldFile) {
  WideFolder folder;
  Put(folder / "p.HTM", "old");
  ASSERT_TRUE(ReplaceFileWhole(folder / "p.HTM", "new", 0644).ok());
  EXPECT_EQ(Contents(folder / "p.HTM"), "new");
  ASSERT_TRUE(ReplaceFileWhole(folder / "fresh.HTM", "first", 0644).ok());
  EXPECT_EQ(Contents(folder / "fresh.HTM"), "first");
  EXPECT_THAT(folder.Entries(), ElementsAre("fresh.HTM", "p.HTM"));

  // What cannot be replaced stays, and nothing is left beside it.
  ASSERT_TRUE(CreateDirectoryW(Wide(folder / "dir.HTM").c_str(), nullptr));
  EXPECT_FALSE(ReplaceFileWhole(folder / "dir.HTM", "new", 0644).ok());
  // The macro is a plain int constant; DWORD{} keeps both sides of the comparison unsigned.
  EXPECT_EQ(Attributes(folder / "dir.HTM") & FILE_ATTRIBUTE_DIRECTORY, DWORD{FILE_ATTRIBUTE_DIRECTORY});
  Status missing = ReplaceFileWhole(folder / "no folder\\file", "new", 0644);
  EXPECT_EQ(missing.reason(), FileFailureText(code::kPathNotFound));
  EXPECT_THAT(folder.Entries(), ElementsAre("dir.HTM", "fresh.HTM", "p.HTM"));
}

TEST(Win32ScratchTest, SpoolAndScratchFilesGoWithTheirHandles) {
  WideFolder folder;
  {
    Spool spool(folder.path(), 16);
    std::string all;
    // Piece lengths run 0, 7, 14, 21 and so on, up to 22. With the 16-byte buffer, the 14 bytes do
    // not fit after the 7, so the 7 go to the file first. The 21 exceed the buffer on their own:
    // the 14 are flushed and the 21 are written straight after them.
    for (int i = 0; i < 30; ++i) {
      std::string piece(static_cast<size_t>(i * 7 % 23), static_cast<char>('a' + i));
      char first = 0;
      // Piece 0 is empty, so there is nothing to read until i is 2. From then on a read comes
      // right before the append: if it moved the file's position, the next write would land in the
      // wrong place and |back| would differ.
      if (!all.empty()) {
        ASSERT_TRUE(spool.ReadAt(0, &first, 1).ok());
      }
      ASSERT_TRUE(spool.Append(piece).ok());
      all += piece;
      // Reads at an offset between the appends leave them at the end.
      std::string back(all.size(), '\0');
      ASSERT_TRUE(spool.ReadAt(0, back.data(), back.size()).ok());
      ASSERT_EQ(back, all) << i;
    }
    ASSERT_GE(spool.fd(), 0);
    // The spool is still open, so its one hidden file is listed here; after the block it must be
    // gone.
    std::vector<std::string> open = folder.Entries();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(Attributes(folder / open[0]) & FILE_ATTRIBUTE_HIDDEN);
    // Clear has to bring the position back to the start as well as cut the file. The 40 bytes
    // exceed the buffer and go straight to the file, so offset 39 holds the last of them only if
    // they began at 0.
    ASSERT_TRUE(spool.Clear().ok());
    ASSERT_TRUE(spool.Append(std::string(40, 'z')).ok());
    char byte = 0;
    ASSERT_TRUE(spool.ReadAt(39, &byte, 1).ok());
    EXPECT_EQ(byte, 'z');
  }
  EXPECT_THAT(folder.Entries(), IsEmpty()) << "the spool file is gone after close";

  Result<FILE*> scratch = OpenScratchFile(folder.path());
  ASSERT_TRUE(scratch.ok()) << scratch.reason();
  ASSERT_GE(std::fputs("scratch", scratch.value()), 0);
  // Pushes the text out of the stdio buffer, so that the file has contents on the disk side when
  // it is closed.
  ASSERT_EQ(std::fflush(scratch.value()), 0);
  std::fclose(scratch.value());
  EXPECT_THAT(folder.Entries(), IsEmpty()) << "the scratch file is gone after close";
}

TEST(Win32ScratchTest, CopiesContentsAndReadsAtAnOffset) {
  WideFolder folder;
  auto from = PendingFile::Create(folder.path());
  auto to = PendingFile::Create(folder.path());
  ASSERT_TRUE(from.ok() && to.ok());
  // These 17 bytes are more than the 10 copied over them: without cutting the target first, the
  // old tail would show in the final contents.
  ASSERT_TRUE(WriteAll(to.value()->fd(), "a longer old text").ok());
  ASSERT_TRUE(WriteAll(from.value()->fd(), "0123456789").ok());
  // Both positions stand at the end after the writes, so the copy has to rewind the two files
  // itself.
  ASSERT_TRUE(CopyContents(from.value()->fd(), to.value()->fd()).ok());
  char part[4] = {};
  ASSERT_TRUE(ReadAll(to.value()->fd(), 3, part, 4).ok());
  EXPECT_EQ(std::string(part, 4), "3456");
  // From offset 8 of 10 bytes just two are left where four are asked, and a short read is a
  // failure, not a partial success.
  EXPECT_FALSE(ReadAll(to.value()->fd(), 8, part, 4).ok()) << "past the end";
  Result<std::string> path = to.value()->Publish("copy", ".bin");
  ASSERT_TRUE(path.ok()) << path.reason();
  // The source was not published, so closing it must remove its hidden file and leave the copy
  // alone in the folder.
  from.value().reset();
  to.value().reset();
  EXPECT_EQ(Contents(folder / "copy.bin"), "0123456789");
  EXPECT_THAT(folder.Entries(), ElementsAre("copy.bin"));
}

// A folder on a small file system (TABELKO_FULL_FOLDER, which the Wine
// suite mounts for this case alone): a full disk fails the write with its
// own text, and nothing is left.
TEST(Win32FullDriveTest, AFullDiskFailsTheWriteAndLeavesNothing) {
  const char* full = std::getenv("TABELKO_FULL_FOLDER");
  if (!full || !*full) GTEST_SKIP() << "no small file system given (TABELKO_FULL_FOLDER)";
  const std::string folder = full;
  // 64 blocks of 64 KiB make 4 MiB: the file system given must have less room than that, or no
  // write fails and the expected reason is missing.
  const std::string block(64 * 1024, 'x');
  {
    auto file = PendingFile::Create(folder);
    ASSERT_TRUE(file.ok()) << file.reason();
    Status written;
    for (int i = 0; i < 64 && written.ok(); ++i) written = WriteAll(file.value()->fd(), block);
    EXPECT_EQ(written.reason(), FileFailureText(code::kDiskFull));
  }
  {
    // The first file is gone by now and its space is free again, so the spool has to fill the disk
    // itself. The temporary folder is tried only when opening a scratch file fails, not when a
    // write does. Each block exceeds the 16-byte buffer and is written at once, so the failure
    // comes from the very Append that met it.
    Spool spool(folder, 16);
    Status appended;
    for (int i = 0; i < 64 && appended.ok(); ++i) appended = spool.Append(block);
    EXPECT_EQ(appended.reason(), FileFailureText(code::kDiskFull));
    EXPECT_EQ(spool.Append("more").reason(), appended.reason());
  }
  EXPECT_THAT(EntriesOf(folder), IsEmpty());
}

}  // namespace
}  // namespace tabelko
