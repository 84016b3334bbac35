// The built-in servers' libraries as the Windows program links them
// (statically, built from Debian's sources): a workbook written by
// libxlsxwriter into a folder whose name the ANSI code page cannot spell,
// read back and checked by libzip, a part parsed by expat.
#include <windows.h>

#include <expat.h>
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& wide) {
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                 nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

// Code page 932 spells neither ë nor Hangul.
const wchar_t kWideName[] = L"Zo\u00EB \uD55C\uAE00";

/// A fresh folder under the temporary folder whose name code page 932
/// cannot spell; removed with its files.
class WideFolder {
 public:
  WideFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    path_ = std::wstring(base) + kWideName + L" " + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  WideFolder(const WideFolder&) = delete;
  WideFolder& operator=(const WideFolder&) = delete;
  ~WideFolder() {
    for (const std::wstring& name : Names()) DeleteFileW((path_ + L"\\" + name).c_str());
    RemoveDirectoryW(path_.c_str());
  }

  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

  /// Every file in the folder, hidden ones too.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((path_ + L"\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      std::wstring name = data.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return names;
  }

 private:
  std::wstring path_;
};

/// The process's working folder, put back when this ends.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::wstring& folder) {
    GetCurrentDirectoryW(MAX_PATH, before_);
    changed_ = SetCurrentDirectoryW(folder.c_str());
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  ~WorkingFolder() { SetCurrentDirectoryW(before_); }
  bool changed() const { return changed_; }

 private:
  wchar_t before_[MAX_PATH];
  bool changed_ = false;
};

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct ZipCloser {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

Zip OpenZip(const std::string& utf8_path, int flags, int* error) {
  return Zip(zip_open(utf8_path.c_str(), flags, error));
}

/// The member |name| of |zip| read whole; |error| gets libzip's code when
/// the reading fails (the CRC is checked at the member's end).
std::string ReadMember(zip_t* zip, const char* name, int* error) {
  *error = ZIP_ER_OK;
  zip_file_t* file = zip_fopen(zip, name, 0);
  if (!file) {
    *error = zip_error_code_zip(zip_get_error(zip));
    return "";
  }
  std::string content;
  char buffer[4096];
  zip_int64_t n;
  while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(n));
  if (n < 0) *error = zip_error_code_zip(zip_file_get_error(file));
  zip_fclose(file);
  return content;
}

/// Writes a one-cell workbook named |name| (UTF-8, as libxlsxwriter takes
/// names), its scratch files in |scratch|; the library's answer.
lxw_error WriteWorkbook(const char* name, const char* scratch, const char* text) {
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = const_cast<char*>(scratch);
  lxw_workbook* workbook = workbook_new_opt(name, &options);
  if (!workbook) return LXW_ERROR_CREATING_XLSX_FILE;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
  if (!sheet) {
    lxw_workbook_free(workbook);
    return LXW_ERROR_MEMORY_MALLOC_FAILED;
  }
  worksheet_write_string(sheet, 0, 0, text, nullptr);
  return workbook_close(workbook);
}

/// Whether expat reads |xml| to its end without an error.
bool WellFormed(const std::string& xml) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  bool whole = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return whole;
}

const char kCellText[] = "Zo\xC3\xAB \xED\x95\x9C\xEA\xB8\x80 \xE8\xA1\xA8";  // Zoë 한글 表

// This MinGW-w64 build of libxlsxwriter opens its files with the C
// library's narrow fopen, which reads a name in the ANSI code page: a
// UTF-8 path outside it never reaches the file system as written.
TEST(OfficeLibraries, WorkbookNamesAreNarrow) {
  WideFolder folder;
  const std::wstring wanted = folder / L"book.xlsx";
  WriteWorkbook(Utf8(wanted).c_str(), nullptr, kCellText);
  EXPECT_FALSE(Exists(wanted));
}

// What works: the target folder as the working folder and a name of ASCII
// characters (the hidden temporary file's), the scratch files there too,
// each gone once the workbook is closed.
TEST(OfficeLibraries, WorkbookWrittenInAWideFolderReadsBack) {
  WideFolder folder;
  {
    WorkingFolder there(folder.path());
    ASSERT_TRUE(there.changed());
    ASSERT_EQ(WriteWorkbook(".tabelko-test.xlsx", ".", kCellText), LXW_NO_ERROR);
  }
  EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L".tabelko-test.xlsx"});

  int error = 0;
  Zip zip = OpenZip(Utf8(folder / L".tabelko-test.xlsx"), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_TRUE(zip) << "libzip error " << error;
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip.get(), 0); ++i) {
    names.push_back(zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0));
  }
  for (const char* part : {"[Content_Types].xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), part), names.end()) << part;
  }
  std::string sheet = ReadMember(zip.get(), "xl/worksheets/sheet1.xml", &error);
  EXPECT_EQ(error, ZIP_ER_OK);
  EXPECT_NE(sheet.find(std::string("<t>") + kCellText + "</t>"), std::string::npos) << sheet;
  EXPECT_TRUE(WellFormed(sheet));
  EXPECT_FALSE(WellFormed(sheet.substr(0, sheet.size() - 1)));
}

// libzip takes UTF-8 names on Windows, writes as well as reads, and checks
// every member's CRC: a changed byte of a stored member is found.
TEST(OfficeLibraries, ArchiveCrcIsChecked) {
  WideFolder folder;
  const std::string path = Utf8(folder / L"\u8868.zip");
  const std::string text = "a member stored as it is, so that one byte of it can be changed";
  int error = 0;
  {
    Zip zip = OpenZip(path, ZIP_CREATE | ZIP_EXCL, &error);
    ASSERT_TRUE(zip) << "libzip error " << error;
    zip_source_t* source = zip_source_buffer(zip.get(), text.data(), text.size(), 0);
    ASSERT_TRUE(source);
    zip_int64_t index = zip_file_add(zip.get(), "member.txt", source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    ASSERT_EQ(zip_close(zip.release()), 0);
  }
  {
    Zip zip = OpenZip(path, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_TRUE(zip) << "libzip error " << error;
    EXPECT_EQ(ReadMember(zip.get(), "member.txt", &error), text);
    EXPECT_EQ(error, ZIP_ER_OK);
  }

  // One byte of the member's data, found by its text, changed in place.
  HANDLE file = CreateFileW((folder / L"\u8868.zip").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string bytes(4096, '\0');
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
  bytes.resize(got);
  size_t at = bytes.find(text);
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'A';
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  DWORD put = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), got, &put, nullptr));
  ASSERT_EQ(put, got);
  CloseHandle(file);

  Zip zip = OpenZip(path, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_TRUE(zip) << "libzip error " << error;
  ReadMember(zip.get(), "member.txt", &error);
  EXPECT_EQ(error, ZIP_ER_CRC);
}

}  // namespace
