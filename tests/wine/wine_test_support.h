// Shared pieces of the tests that run under Wine.
#pragma once

#include <windows.h>

#include <string>

#include "hosts/win32/wide_path.h"
#include "hosts/win32/win32_platform.h"
#include "tests/wine/remove_tree.h"

namespace tabelko::wine_test {

/// One platform for the whole test process: OLE is initialised once.
inline Win32Platform& Os() {
  static Win32Platform os;
  return os;
}

/// A fresh folder under the temporary folder, removed with its files.  Its
/// path is in the platform's encoding (UTF-8), as the core holds paths.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    path_ = win32::PathFromWide(base) + "tabelko_test_" + std::to_string(GetCurrentProcessId()) + "_" +
            std::to_string(++counter);
    CreateDirectoryW(win32::WidePath(path_).c_str(), nullptr);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() { RemoveTree(win32::WidePath(path_)); }

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

}  // namespace tabelko::wine_test
