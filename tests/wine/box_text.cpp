// Prints what a dialog of another process shows, one "key=value" line per
// part, in UTF-8 with line ends escaped: its title, its texts, its buttons and whether it has an
// icon.  Waits up to 30 seconds for a dialog (window class #32770), titled
// as the first argument says when there is one, to appear; exit status 1
// when none does.
#include <windows.h>

#include <string>

namespace {

// Line ends are shown as \r and \n so that each part stays on one line.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring TextOf(HWND w) {
  wchar_t buffer[4096];
  // WM_GETTEXT reaches another process's controls, where GetWindowText does not.
  LRESULT n = SendMessageW(w, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
  return std::wstring(buffer, static_cast<size_t>(n));
}

std::wstring ClassOf(HWND w) {
  wchar_t buffer[256];
  int n = GetClassNameW(w, buffer, 256);
  return std::wstring(buffer, static_cast<size_t>(n));
}

void Print(const std::string& line) {
  DWORD written;
  std::string out = line + "\n";
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

struct Search {
  const wchar_t* title;  // null: any title
  HWND found;
};

BOOL CALLBACK FindDialog(HWND w, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (IsWindowVisible(w) && ClassOf(w) == L"#32770" && (!search->title || TextOf(w) == search->title)) {
    search->found = w;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK PrintChild(HWND w, LPARAM) {
  std::wstring cls = ClassOf(w);
  LONG style = GetWindowLongW(w, GWL_STYLE);
  if (_wcsicmp(cls.c_str(), L"Static") == 0) {
    if ((style & SS_TYPEMASK) == SS_ICON) {
      // A box without icon may still hold an empty, hidden icon control.
      if (IsWindowVisible(w) && SendMessageW(w, STM_GETICON, 0, 0)) Print("icon=yes");
    } else if (!TextOf(w).empty()) {
      Print("text=" + Escaped(Utf8(TextOf(w))));
    }
  } else if (_wcsicmp(cls.c_str(), L"Button") == 0) {
    Print(std::string((style & 0x0F) == BS_DEFPUSHBUTTON ? "default-button=" : "button=") + Utf8(TextOf(w)));
  }
  return TRUE;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  Search search{argc > 1 ? argv[1] : nullptr, nullptr};
  for (int tries = 0; tries < 300 && !search.found; ++tries) {
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(100);
  }
  HWND dialog = search.found;
  if (!dialog) return 1;
  Print("title=" + Utf8(TextOf(dialog)));
  EnumChildWindows(dialog, PrintChild, 0);
  RECT r;
  GetWindowRect(dialog, &r);
  Print("rect=" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
        std::to_string(r.bottom));
  Print("screen=" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "," +
        std::to_string(GetSystemMetrics(SM_CYSCREEN)));
  return 0;
}
