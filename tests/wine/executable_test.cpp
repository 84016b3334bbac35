// The resources that Windows reads from Tabelko.exe itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/wine/wine_test_support.h"

namespace tabelko {
namespace {

// Expects Tabelko.exe in the folder of the module path: everything up to the last backslash is
// kept. Without a backslash, npos + 1 wraps to 0 and the bare file name is left.
std::string ProgramPath() {
  std::string self = wine_test::Os().ModuleFileName();
  return self.substr(0, self.find_last_of('\\') + 1) + "Tabelko.exe";
}

TEST(TabelkoExecutable, CarriesItsVersion) {
  std::string exe = ProgramPath();
  DWORD size = GetFileVersionInfoSizeA(exe.c_str(), nullptr);
  ASSERT_GT(size, 0u) << exe;
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, data.data()));
  char* text = nullptr;
  UINT length = 0;
  // The query copies nothing: text points into data, which must stay alive and unchanged while
  // text is read.
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\041104B0\\FileVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_STREQ(text, TABELKO_VERSION);
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\041104B0\\OriginalFilename",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_STREQ(text, "Tabelko.exe");
  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(TABELKO_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
  // MAKELONG takes the low word first. Version 1.2.3 gives 0x00010002 here and 0x00030000 below,
  // the patch number being in the high word.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, patch));
}

TEST(TabelkoExecutable, CarriesAManifest) {
  // Loaded as a data file, the program is mapped for its resources without any of its code being
  // run.
  HMODULE module = LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(module);
  HRSRC manifest = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_TRUE(manifest);
  // A resource has no terminating zero, so its size sets the length. The string is a copy and does
  // not depend on the module staying loaded.
  std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                   SizeofResource(module, manifest));
  EXPECT_NE(text.find("name=\"Tabelko\""), std::string::npos);
  EXPECT_NE(text.find("asInvoker"), std::string::npos);
  FreeLibrary(module);
}

}  // namespace
}  // namespace tabelko
