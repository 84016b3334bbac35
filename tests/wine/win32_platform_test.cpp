#include "hosts/win32/win32_platform.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <functional>

#include "common/shell.h"
#include "platform/error.h"
#include "hosts/win32/com_ptr.h"
#include "tests/wine/wine_test_support.h"

namespace tabelko {
namespace {

using wine_test::Os;
using wine_test::TempFolder;

void PutFile(const std::string& path, const std::string& bytes) {
  auto out = Os().CreateOutput(path);
  out->Write(bytes);
  out->Close();
}

std::string ReadAll(ReadableFile& in) {
  std::string bytes;
  char buffer[1000];
  while (size_t n = in.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  return bytes;
}

std::string FileFailure(const std::function<void()>& action) {
  try {
    action();
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InOut);
    return e.message();
  }
  return "no failure";
}

TEST(Win32CodePage, IsTheJapaneseAnsiCodePage) {
  const CodePage& cp = Os().AnsiCodePage();
  EXPECT_EQ(cp.id(), 932u);
  for (unsigned c : {0x81u, 0x9Fu, 0xE0u, 0xFCu}) EXPECT_TRUE(cp.IsLeadByte(static_cast<unsigned char>(c))) << c;
  for (unsigned c : {0x5Cu, 0x80u, 0xA0u, 0xDFu, 0xFDu}) EXPECT_FALSE(cp.IsLeadByte(static_cast<unsigned char>(c))) << c;
}

TEST(Win32CodePage, ConvertsBothWays) {
  EXPECT_EQ(Os().ToWide("\x83\x5c\x95\x5c,\xb1"), u"ソ表,ｱ");
  EXPECT_EQ(Os().FromWide(u"ソ表,ｱ"), "\x83\x5c\x95\x5c,\xb1");
  EXPECT_EQ(Os().FromWide(u"a\u0E01b"), "a?b");
  EXPECT_EQ(Os().ToUtf8("\x8a\x6d\x94\x46"), "確認");
}

TEST(Win32Platform, KnowsItsPathDelimitersAndModule) {
  EXPECT_EQ(Os().PathDelimiters(), "\\:");
  std::string module = Os().ModuleFileName();
  EXPECT_EQ(module.substr(module.size() - 4), ".exe") << module;
  EXPECT_EQ(Os().title(), "tabelko_win32_tests");
}

TEST(Win32Platform, OwnsAHiddenWindowTitledWithTheApplicationTitle) {
  HWND window = Os().window();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_FALSE(IsWindowVisible(window));
  char text[64] = {};
  GetWindowTextA(window, text, sizeof text);
  EXPECT_STREQ(text, "tabelko_win32_tests");
}

TEST(Win32Files, FindFirstGivesStoredNamesOfFilesAndFolders) {
  TempFolder dir;
  PutFile(dir / "Mixed Case.txt", "x");
  CreateDirectoryA((dir / "Sub").c_str(), nullptr);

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
  ASSERT_TRUE(CreateDirectoryA((dir / "My Long Folder Name").c_str(), nullptr));
  char short_path[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameA((dir / "My Long Folder Name").c_str(), short_path, MAX_PATH), 0u);
  std::string short_name = short_path;
  short_name = short_name.substr(short_name.find_last_of('\\') + 1);
  ASSERT_NE(short_name, "My Long Folder Name");
  auto found = Os().FindFirst(dir / short_name);
  ASSERT_TRUE(found) << short_name;
  EXPECT_EQ(found->name, "My Long Folder Name");
}

TEST(Win32Files, FindsHiddenAndSystemEntries) {
  TempFolder dir;
  PutFile(dir / "h.txt", "x");
  SetFileAttributesA((dir / "h.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  auto found = Os().FindFirst(dir / "h.txt");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "h.txt");
}

TEST(Win32Files, HandlesAFolderWhoseNameEndsInTrailByte5C) {
  TempFolder dir;
  std::string folder = dir / "\x83\x5c";  // ソ: its second byte is '\'
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  PutFile(folder + "\\in.txt", "\x95\x5c");
  auto found = Os().FindFirst(dir / "\x83\x5c");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "\x83\x5c");
  EXPECT_TRUE(found->is_directory);
  auto in = Os().OpenInput(folder + "\\in.txt");
  EXPECT_EQ(ReadAll(*in), "\x95\x5c");
}

TEST(Win32Files, WritesAndReadsBackBeyondTheBuffer) {
  TempFolder dir;
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7 % 251);
  {
    auto out = Os().CreateOutput(dir / "big.bin");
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
  ASSERT_TRUE(CreateHardLinkA((dir / "backup.htm").c_str(), (dir / "p.htm").c_str(), nullptr));
  {
    auto dropped = Os().CreateOutput(dir / "p.htm");
    dropped->Write("never seen");
  }
  auto out = Os().CreateOutput(dir / "p.htm");
  EXPECT_EQ(out->path(), dir / "p.htm");
  out->Write("new");
  EXPECT_EQ(ReadAll(*Os().OpenInput(dir / "p.htm")), "long old contents") << "visible before it is whole";
  out->Close();
  EXPECT_EQ(ReadAll(*Os().OpenInput(dir / "p.htm")), "new");
  EXPECT_EQ(ReadAll(*Os().OpenInput(dir / "backup.htm")), "long old contents") << "another name of the old page";
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((dir / "*.tmp").c_str(), &data);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a temporary file left: " << data.cFileName;
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

TEST(Win32Files, OthersMayReadButNotWrite) {
  TempFolder dir;
  PutFile(dir / "in.txt", "data");
  auto input = Os().OpenInput(dir / "in.txt");
  // A second reader is fine; a writer is refused before anything is emptied.
  auto second = Os().OpenInput(dir / "in.txt");
  EXPECT_EQ(FileFailure([&] { Os().CreateOutput(dir / "in.txt"); }), "I/O エラー (32)");
  EXPECT_EQ(ReadAll(*second), "data");

  // A page held open for writing elsewhere is refused before anything is written.
  HANDLE writer = CreateFileA((dir / "out.htm").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileFailure([&] { Os().CreateOutput(dir / "out.htm"); }), "I/O エラー (32)");
  CloseHandle(writer);
}

TEST(Win32Files, ReportsOpenFailuresByCode) {
  TempFolder dir;
  EXPECT_EQ(FileFailure([&] { Os().OpenInput(dir / "absent.txt"); }), "ファイルが見つかりません");
  EXPECT_EQ(FileFailure([&] { Os().OpenInput(dir / "no\\absent.txt"); }), "不正なファイル名です");
  EXPECT_EQ(FileFailure([&] { Os().CreateOutput(dir / "no\\page.htm"); }), "不正なファイル名です");
  CreateDirectoryA((dir / "folder").c_str(), nullptr);
  EXPECT_EQ(FileFailure([&] { Os().CreateOutput(dir / "folder"); }), "ファイルへのアクセスが拒否されました");
}

TEST(Win32Files, ADeviceIsNoPage) {
  // Wine reaches the host's /dev/full; on Windows a name such as NUL.HTM is a device too.
  EXPECT_EQ(FileFailure([&] { Os().CreateOutput("Z:\\dev\\full"); }),
            "出力先が通常のファイルではないため書き込みません");
}

TEST(Win32Files, RemoveFileTellsWhetherItDeleted) {
  TempFolder dir;
  PutFile(dir / "x.lnk", "x");
  EXPECT_TRUE(Os().RemoveFile(dir / "x.lnk"));
  EXPECT_FALSE(Os().FindFirst(dir / "x.lnk"));
  EXPECT_FALSE(Os().RemoveFile(dir / "x.lnk"));
}

TEST(Win32Shell, DesktopFolderIsAnExistingFolder) {
  std::string desktop = Os().DesktopFolderPath();
  ASSERT_GT(desktop.size(), 3u);
  EXPECT_NE(desktop.back(), '\\');
  auto found = Os().FindFirst(desktop);
  ASSERT_TRUE(found) << desktop;
  EXPECT_TRUE(found->is_directory);
}

struct LinkContents {
  std::string path, arguments, working_directory, description;
};

LinkContents LoadLink(const std::string& link_path) {
  win32::ComPtr<IShellLinkA> link;
  EXPECT_HRESULT_SUCCEEDED(
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.PutVoid()));
  win32::ComPtr<IPersistFile> file;
  EXPECT_HRESULT_SUCCEEDED(link.QueryInto(IID_IPersistFile, file));
  std::u16string wide = Os().ToWide(link_path);
  EXPECT_HRESULT_SUCCEEDED(file->Load(reinterpret_cast<LPCOLESTR>(wide.c_str()), STGM_READ));
  char buffer[MAX_PATH * 2];
  LinkContents c;
  link->GetPath(buffer, sizeof buffer, nullptr, 0);
  c.path = buffer;
  link->GetArguments(buffer, sizeof buffer);
  c.arguments = buffer;
  link->GetWorkingDirectory(buffer, sizeof buffer);
  c.working_directory = buffer;
  link->GetDescription(buffer, sizeof buffer);
  c.description = buffer;
  return c;
}

TEST(Win32Shell, SavesALinkWithTheTargetsFolderAsWorkingDirectory) {
  TempFolder dir;
  std::string target = dir / "\x83\x5c\\Tabelko.exe";
  CreateDirectoryA((dir / "\x83\x5c").c_str(), nullptr);
  PutFile(target, "MZ");
  std::string link = dir / "\x95\x5c.lnk";
  EXPECT_FALSE(CreateShellLink(Os(), link, target, "", "Tabelko", ""));
  LinkContents c = LoadLink(link);
  EXPECT_EQ(c.path, target);
  EXPECT_EQ(c.arguments, "");
  EXPECT_EQ(c.working_directory, dir / "\x83\x5c\\");
  EXPECT_EQ(c.description, "Tabelko");
}

TEST(Win32Shell, KeepsAGivenWorkingDirectory) {
  TempFolder dir;
  PutFile(dir / "t.exe", "MZ");
  EXPECT_FALSE(Os().SaveShellLink({dir / "t.lnk", dir / "t.exe", "/x", "d", "C:\\windows"}));
  LinkContents c = LoadLink(dir / "t.lnk");
  EXPECT_EQ(c.working_directory, "C:\\windows");
  EXPECT_EQ(c.arguments, "/x");
}

TEST(Win32Shell, ReportsASaveIntoAMissingFolder) {
  TempFolder dir;
  PutFile(dir / "t.exe", "MZ");
  EXPECT_TRUE(Os().SaveShellLink({dir / "SendTo\\Tabelko.lnk", dir / "t.exe", "", "Tabelko", ""}));
  EXPECT_FALSE(Os().FindFirst(dir / "SendTo\\Tabelko.lnk"));
}

}  // namespace
}  // namespace tabelko
