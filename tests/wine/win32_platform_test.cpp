/*
 * Checks the Windows platform object against the system itself: text conversion, file search,
 * reading and writing, error messages and shell links. Paths go in and come out as UTF-8, while
 * file contents are plain bytes, often in code page 932. Most file tests work in a folder of their
 * own, fill it with MakeFolder and PutFile, and then call the platform. Where the platform offers
 * no call, or a second opinion is needed, the tests convert the path with WidePath and use the
 * wide system functions directly.
 */
#include "hosts/win32/win32_platform.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <functional>
#include <memory>

#include "common/paths.h"
#include "common/shell.h"
#include "platform/error.h"
#include "hosts/win32/com_ptr.h"
#include "hosts/win32/wide_path.h"
#include "tests/wine/wine_test_support.h"

namespace tabelko {
namespace {

using wine_test::Os;
using wine_test::TempFolder;
using win32::WidePath;

// Names that the ANSI code page 932 cannot spell, and one that it can.
const std::string kWideNames[] = {"Müller.txt", "naïve résumé.txt", "한글.txt", "😀.txt", "表ソ.txt"};

// Makes one level only, so parents must be made first. The result is false also when the folder
// already exists; tests that depend on the folder assert it.
bool MakeFolder(const std::string& path) { return CreateDirectoryW(WidePath(path).c_str(), nullptr); }

// Writes through the platform's own output. Close is needed, since a page dropped without it does
// not appear under its name.
void PutFile(const std::string& path, const std::string& bytes) {
  auto out = Os().CreateOutput(path, OutputKind::Page);
  out->Write(bytes);
  out->Close();
}

// Reads from the current position until Read gives 0. The buffer is small, so a large file takes
// many calls: the 300000 bytes of the big test need at least 300.
std::string ReadAll(ReadableFile& in) {
  std::string bytes;
  char buffer[1000];
  while (size_t n = in.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  return bytes;
}

// Runs an action that should throw and gives its message. The text "no failure" matches none of
// the expected messages, so a missing exception fails the caller's comparison.
std::string FileFailure(const std::function<void()>& action) {
  try {
    action();
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InOut);
    return e.message();
  }
  return "no failure";
}

// The bytes tested are the edges of the two lead-byte ranges, 81 to 9F and E0 to FC, and their
// neighbours. 5C is the backslash, and A0 to DF holds the half-width katakana, which are single
// bytes.
TEST(Win32CodePage, InputsAreInTheJapaneseAnsiCodePage) {
  const CodePage& cp = Os().LegacyInputCodec().AnsiCodePage();
  EXPECT_EQ(cp.id(), 932u);
  for (unsigned c : {0x81u, 0x9Fu, 0xE0u, 0xFCu}) EXPECT_TRUE(cp.IsLeadByte(static_cast<unsigned char>(c))) << c;
  for (unsigned c : {0x5Cu, 0x80u, 0xA0u, 0xDFu, 0xFDu}) EXPECT_FALSE(cp.IsLeadByte(static_cast<unsigned char>(c))) << c;
}

// Six bytes make four characters: two pairs that end in 5C, a comma, and B1 as a half-width
// katakana on its own. A converter that took 5C for a backslash would split the pairs.
TEST(Win32CodePage, ConvertsBothWays) {
  const TextCodec& ansi = Os().LegacyInputCodec();
  EXPECT_EQ(ansi.ToWide("\x83\x5c\x95\x5c,\xb1"), u"ソ表,ｱ");
  EXPECT_EQ(ansi.FromWide(u"ソ表,ｱ"), "\x83\x5c\x95\x5c,\xb1");
  EXPECT_EQ(ansi.ToUtf8("\x8a\x6d\x94\x46"), "確認");
}

TEST(Win32CodePage, GivesOneQuestionMarkForACharacterItCannotHold) {
  const TextCodec& ansi = Os().LegacyInputCodec();
  // The marks are counted by character, not by UTF-16 unit: the emoji is a surrogate pair and
  // gives one, and a surrogate without its partner gives one too. The last case holds only
  // characters of the code page and must come through unchanged.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"a\u0E01b", "a?b"},
      {u"Müller", "M?ller"},  // no look-alike "u"
      {u"naïve résumé", "na?ve r?sum?"},
      {u"한글", "??"},
      {u"😀x", "?x"},  // one character, two units
      {std::u16string{u'a', char16_t{0xD800}, u'b'}, "a?b"},
      {u"表ソ", "\x95\x5c\x83\x5c"},
  };
  for (const auto& [wide, bytes] : cases) EXPECT_EQ(ansi.FromWide(wide), bytes) << bytes;
}

// The code page for paths is UTF-8, unlike the one for input text. No byte is a lead byte in it,
// so code that steps through a path takes each 5C for a real backslash, which holds in UTF-8
// because bytes of longer characters are all 80 or above.
TEST(Win32CodePage, PathsAreUtf8) {
  const CodePage& cp = Os().AnsiCodePage();
  EXPECT_EQ(cp.id(), 65001u);
  for (unsigned c = 0; c < 256; ++c) EXPECT_FALSE(cp.IsLeadByte(static_cast<unsigned char>(c))) << c;
  EXPECT_EQ(Os().ToWide("C:\\Zoë\\😀.txt"), u"C:\\Zoë\\😀.txt");
  EXPECT_EQ(Os().FromWide(u"表ソ"), "表ソ");
  EXPECT_EQ(Os().ToUtf8("Müller"), "Müller");
}

TEST(Win32Platform, KnowsItsPathDelimitersAndModule) {
  EXPECT_EQ(Os().PathDelimiters(), "\\:");
  std::string module = Os().ModuleFileName();
  EXPECT_EQ(module.substr(module.size() - 4), ".exe") << module;
  // The window test expects the same title, so the two must change together.
  EXPECT_EQ(Os().title(), "tabelko_win32_tests");
}

TEST(Win32Platform, OwnsAHiddenWindowTitledWithTheApplicationTitle) {
  HWND window = Os().window();
  // The calls below need a valid handle, so the test stops here without one.
  ASSERT_TRUE(IsWindow(window));
  EXPECT_FALSE(IsWindowVisible(window));
  char text[64] = {};
  GetWindowTextA(window, text, sizeof text);
  EXPECT_STREQ(text, "tabelko_win32_tests");
}

// Names match without regard to case, but the result carries the spelling stored on disk, for
// folders too. A pattern gives the stored name of a match, and a name that is not there gives an
// empty result.
TEST(Win32Files, FindFirstGivesStoredNamesOfFilesAndFolders) {
  TempFolder dir;
  PutFile(dir / "Mixed Case.txt", "x");
  MakeFolder(dir / "Sub");

  auto file = Os().FindFirst(dir / "MIXED CASE.TXT");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->name, "Mixed Case.txt");
  EXPECT_FALSE(file->is_directory);

  auto folder = Os().FindFirst(dir / "sub");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->name, "Sub");
  EXPECT_TRUE(folder->is_directory);

  auto wildcard = Os().FindFirst(dir / "mixed*");
  ASSERT_TRUE(wildcard);
  EXPECT_EQ(wildcard->name, "Mixed Case.txt");

  EXPECT_FALSE(Os().FindFirst(dir / "absent.txt"));
}

TEST(Win32Files, FindFirstGivesTheLongNameOfAShortOne) {
  TempFolder dir;
  ASSERT_TRUE(MakeFolder(dir / "My Long Folder Name"));
  wchar_t short_path[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameW(WidePath(dir / "My Long Folder Name").c_str(), short_path, MAX_PATH), 0u);
  std::string short_name = win32::PathFromWide(short_path);
  short_name = short_name.substr(short_name.find_last_of('\\') + 1);
  // Guards the test's own premise: if the system gave no separate short name, the search below
  // would prove nothing.
  ASSERT_NE(short_name, "My Long Folder Name");
  auto found = Os().FindFirst(dir / short_name);
  ASSERT_TRUE(found) << short_name;
  EXPECT_EQ(found->name, "My Long Folder Name");
}

TEST(Win32Files, FindsHiddenAndSystemEntries) {
  TempFolder dir;
  PutFile(dir / "h.txt", "x");
  // The attributes are set after the file is written; the search must not leave such entries out.
  SetFileAttributesW(WidePath(dir / "h.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  auto found = Os().FindFirst(dir / "h.txt");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "h.txt");
}

TEST(Win32Files, HandlesAFolderWhoseNameEndsInTrailByte5C) {
  TempFolder dir;
  // A search for the last backslash by bytes in code page 932 would cut this name in half. As
  // UTF-8 it holds no 5C byte.
  std::string folder = dir / "ソ";  // in code page 932 its second byte is '\'
  ASSERT_TRUE(MakeFolder(folder));
  PutFile(folder + "\\in.txt", "\x95\x5c");
  auto found = Os().FindFirst(dir / "ソ");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "ソ");
  EXPECT_TRUE(found->is_directory);
  auto in = Os().OpenInput(folder + "\\in.txt");
  EXPECT_EQ(ReadAll(*in), "\x95\x5c");
}

// Takes each name through a whole life: written, read, found, checked, expanded and deleted. The
// folder has such a name as well, so both parts of the path are tested.
TEST(Win32Files, EveryCallTakesNamesTheAnsiCodePageCannotSpell) {
  TempFolder dir;
  std::string folder = dir / "Zoë";
  ASSERT_TRUE(MakeFolder(folder));
  for (const std::string& name : kWideNames) {
    std::string path = folder + "\\" + name;
    PutFile(path, name);
    auto in = Os().OpenInput(path);
    EXPECT_EQ(ReadAll(*in), name);
    // Closed before RemoveFile, since a file that is still open can refuse deletion.
    in->Close();
    auto found = Os().FindFirst(path);
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->name, name);
    EXPECT_TRUE(Os().NamesFile(path)) << name;
    EXPECT_EQ(ToLongPathName(Os(), path), path);
    EXPECT_TRUE(Os().RemoveFile(path)) << name;
    EXPECT_FALSE(Os().NamesFile(path)) << name;
  }
  // The folder still exists here; the answer is false because it is not a file.
  EXPECT_FALSE(Os().NamesFile(folder));
}

TEST(Win32Files, LongNamesOfShortOnesBeyondTheAnsiCodePage) {
  TempFolder dir;
  ASSERT_TRUE(MakeFolder(dir / "Zoë Folder"));
  PutFile(dir / "Zoë Folder\\naïve résumé.txt", "x");
  wchar_t short_path[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameW(WidePath(dir / "Zoë Folder\\naïve résumé.txt").c_str(), short_path, MAX_PATH), 0u);
  std::string given = win32::PathFromWide(short_path);
  // Makes sure that the folder part was shortened too, so that ToLongPathName has two names to
  // restore. The result is compared as a whole path, so the temporary folder's own path must
  // already be in its long form.
  ASSERT_EQ(given.find("Zoë"), std::string::npos) << given;
  EXPECT_EQ(ToLongPathName(Os(), given), dir / "Zoë Folder\\naïve résumé.txt");
}

// The patterns do match ab.txt, yet the answer must be false: this call asks about one exact name,
// and a folder does not count either.
TEST(Win32Files, NamesFileTakesNoWildcard) {
  TempFolder dir;
  PutFile(dir / "ab.txt", "x");
  MakeFolder(dir / "sub");
  EXPECT_TRUE(Os().NamesFile(dir / "ab.txt"));
  for (const char* name : {"a*.txt", "a?.txt", "*", "sub", "absent.txt"}) {
    EXPECT_FALSE(Os().NamesFile(dir / name)) << name;
  }
  // The directory search that gives long names still takes them.
  ASSERT_TRUE(Os().FindFirst(dir / "a*.txt"));
}

TEST(Win32Files, WritesAndReadsBackBeyondTheBuffer) {
  TempFolder dir;
  std::string bytes;
  // The pattern repeats every 251 bytes, a prime, so it does not line up with buffers sized in
  // powers of two, and a lost, doubled or swapped block shows. The pieces written are 10, 100000
  // and 199990 bytes long.
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 % 251);
  {
    auto out = Os().CreateOutput(dir / "big.bin", OutputKind::Page);
    out->Write(bytes.substr(0, 10));
    out->Write(bytes.substr(10, 100000));
    out->Write(bytes.substr(100010));
    out->Close();
  }
  auto in = Os().OpenInput(dir / "big.bin");
  EXPECT_EQ(ReadAll(*in), bytes);
  in->Close();
}

TEST(Win32Files, ThePageReplacesTheOldOneWholeWhenClosed) {
  TempFolder dir;
  PutFile(dir / "p.htm", "long old contents");
  // A second name for the same file. Writing into the old file would change what this name shows;
  // putting a new file in its place leaves it alone.
  ASSERT_TRUE(CreateHardLinkW(WidePath(dir / "backup.htm").c_str(), WidePath(dir / "p.htm").c_str(), nullptr));
  {
    // Destroyed without Close, this output must leave the old page as it was and no temporary file
    // behind.
    auto dropped = Os().CreateOutput(dir / "p.htm", OutputKind::Page);
    dropped->Write("never seen");
  }
  auto out = Os().CreateOutput(dir / "p.htm", OutputKind::Page);
  EXPECT_EQ(out->path(), dir / "p.htm");
  out->Write("new");
  // What was written so far must stay out of sight, as readers see the old page until Close.
  EXPECT_EQ(ReadAll(*Os().OpenInput(dir / "p.htm")), "long old contents") << "visible before it is whole";
  out->Close();
  EXPECT_EQ(ReadAll(*Os().OpenInput(dir / "p.htm")), "new");
  EXPECT_EQ(ReadAll(*Os().OpenInput(dir / "backup.htm")), "long old contents") << "another name of the old page";
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(WidePath(dir / "*.tmp").c_str(), &data);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a temporary file left: " << win32::PathFromWide(data.cFileName);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

TEST(Win32Files, OthersMayReadButNotWrite) {
  TempFolder dir;
  PutFile(dir / "in.txt", "data");
  auto input = Os().OpenInput(dir / "in.txt");
  // A second reader is fine; a writer is refused before anything is emptied.
  auto second = Os().OpenInput(dir / "in.txt");
  // Both readers are still open here, and 32 is the system's sharing violation. The read below
  // then shows that the refused attempt did not empty the file.
  EXPECT_EQ(FileFailure([&] { Os().CreateOutput(dir / "in.txt", OutputKind::Page); }), "I/O エラー (32)");
  EXPECT_EQ(ReadAll(*second), "data");

  // A page held open for writing elsewhere is refused before anything is written.
  HANDLE writer = CreateFileW(WidePath(dir / "out.htm").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileFailure([&] { Os().CreateOutput(dir / "out.htm", OutputKind::Page); }), "I/O エラー (32)");
  CloseHandle(writer);
}

// Tells apart a file missing from an existing folder (not found), a missing folder on the way
// (invalid name), and a folder standing where the page should go (access denied).
TEST(Win32Files, ReportsOpenFailuresByCode) {
  TempFolder dir;
  EXPECT_EQ(FileFailure([&] { Os().OpenInput(dir / "absent.txt"); }), "ファイルが見つかりません");
  EXPECT_EQ(FileFailure([&] { Os().OpenInput(dir / "no\\absent.txt"); }), "不正なファイル名です");
  EXPECT_EQ(FileFailure([&] { Os().CreateOutput(dir / "no\\page.htm", OutputKind::Page); }), "不正なファイル名です");
  MakeFolder(dir / "folder");
  EXPECT_EQ(FileFailure([&] { Os().CreateOutput(dir / "folder", OutputKind::Page); }), "ファイルへのアクセスが拒否されました");
}

TEST(Win32Files, ADeviceIsNoPage) {
  // Wine reaches the host's /dev/full; on Windows a name such as NUL.HTM is a device too.
  EXPECT_EQ(FileFailure([&] { Os().CreateOutput("Z:\\dev\\full", OutputKind::Page); }),
            "出力先が通常のファイルではないため書き込みません");
}

// The second removal finds nothing and answers false; it does not throw.
TEST(Win32Shell, RemoveFileTellsWhetherItDeleted) {
  TempFolder dir;
  PutFile(dir / "x.lnk", "x");
  EXPECT_TRUE(Os().RemoveFile(dir / "x.lnk"));
  EXPECT_FALSE(Os().FindFirst(dir / "x.lnk"));
  EXPECT_FALSE(Os().RemoveFile(dir / "x.lnk"));
}

TEST(Win32Shell, DesktopFolderIsAnExistingFolder) {
  std::string desktop = Os().DesktopFolderPath();
  // Longer than a bare drive root such as "C:\", which also makes back() valid on the next line.
  ASSERT_GT(desktop.size(), 3u);
  EXPECT_NE(desktop.back(), '\\');
  auto found = Os().FindFirst(desktop);
  ASSERT_TRUE(found) << desktop;
  EXPECT_TRUE(found->is_directory);
}

struct LinkContents {
  std::string path, arguments, working_directory, description;
};

// Reads a link back through the shell's own object instead of the platform, so that a mistake in
// saving cannot hide behind the same one in loading. COM must already be initialised on this
// thread, and Load has to come before the fields are asked for.
LinkContents LoadLink(const std::string& link_path) {
  win32::ComPtr<IShellLinkW> link;
  EXPECT_HRESULT_SUCCEEDED(
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid()));
  win32::ComPtr<IPersistFile> file;
  EXPECT_HRESULT_SUCCEEDED(link.QueryInto(IID_IPersistFile, file));
  EXPECT_HRESULT_SUCCEEDED(file->Load(WidePath(link_path).c_str(), STGM_READ));
  constexpr int kSize = MAX_PATH * 2;
  wchar_t buffer[kSize];
  LinkContents c;
  // Wine writes the link's own path field in the ANSI code page, a
  // look-alike for what that cannot hold; the item list keeps every name.
  LPITEMIDLIST list = nullptr;
  EXPECT_HRESULT_SUCCEEDED(link->GetIDList(&list));
  // The shell allocates the list and the caller must free it with CoTaskMemFree; the holder does
  // so on return.
  std::unique_ptr<ITEMIDLIST, void (*)(void*)> items(list, CoTaskMemFree);
  // Emptied first, because without an item list nothing fills the buffer and the path must then
  // come out empty.
  buffer[0] = L'\0';
  if (items) SHGetPathFromIDListW(items.get(), buffer);
  c.path = win32::PathFromWide(buffer);
  link->GetArguments(buffer, kSize);
  c.arguments = win32::PathFromWide(buffer);
  link->GetWorkingDirectory(buffer, kSize);
  c.working_directory = win32::PathFromWide(buffer);
  link->GetDescription(buffer, kSize);
  c.description = win32::PathFromWide(buffer);
  return c;
}

// No working directory is given, so it is taken from the target: everything up to and including
// the last backslash. The names mix characters inside and outside code page 932, in the link's
// folder as well as the target's.
TEST(Win32Shell, SavesALinkWithTheTargetsFolderAsWorkingDirectory) {
  TempFolder dir;
  std::string target = dir / "ソ Zoë\\Tabelko.exe";
  MakeFolder(dir / "ソ Zoë");
  PutFile(target, "MZ");
  MakeFolder(dir / "Müller");
  std::string link = dir / "Müller\\表.lnk";
  EXPECT_TRUE(CreateShellLink(Os(), Os(), link, target, "", "Tabelko", ""));
  LinkContents c = LoadLink(link);
  EXPECT_EQ(c.path, target);
  EXPECT_EQ(c.arguments, "");
  EXPECT_EQ(c.working_directory, dir / "ソ Zoë\\");
  EXPECT_EQ(c.description, "Tabelko");
}

TEST(Win32Shell, KeepsAGivenWorkingDirectory) {
  TempFolder dir;
  PutFile(dir / "t.exe", "MZ");
  // The fields are the link, the target, the arguments, the description and the working directory.
  // The last one is set here and must not be replaced by the target's folder.
  EXPECT_TRUE(Os().SaveShellLink({dir / "t.lnk", dir / "t.exe", "/x", "d", "C:\\windows"}));
  LinkContents c = LoadLink(dir / "t.lnk");
  EXPECT_EQ(c.working_directory, "C:\\windows");
  EXPECT_EQ(c.arguments, "/x");
}

// The SendTo folder is not made first. The save must report false and must not leave a link
// behind.
TEST(Win32Shell, ReportsASaveIntoAMissingFolder) {
  TempFolder dir;
  PutFile(dir / "t.exe", "MZ");
  EXPECT_FALSE(Os().SaveShellLink({dir / "SendTo\\Tabelko.lnk", dir / "t.exe", "", "Tabelko", ""}));
  EXPECT_FALSE(Os().FindFirst(dir / "SendTo\\Tabelko.lnk"));
}

}  // namespace
}  // namespace tabelko
