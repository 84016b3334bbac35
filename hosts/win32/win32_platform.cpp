#include "hosts/win32/win32_platform.h"

#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cwchar>
#include <utility>

#include "common/command_line.h"
#include "common/paths.h"
#include "platform/error.h"
#include "platform/texts.h"
#include "hosts/win32/com_automation.h"
#include "hosts/win32/com_ptr.h"
#include "hosts/win32/confirm_dialog.h"
#include "hosts/win32/wide_path.h"
#include "hosts/win32/win32_files.h"

namespace tabelko {

namespace {

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return win32::PathFromWide(path);
    }
    path.resize(path.size() * 2);
  }
}

constexpr wchar_t kWindowClass[] = L"TabelkoApplication";

// The owner of the shell's windows; never shown, so it needs no painting.
HWND CreateApplicationWindow(const std::string& title) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  RegisterClassW(&wc);
  // Zero-sized at the centre of the screen, so owned windows centre there too.
  int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  return CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, win32::WidePath(title).c_str(),
                         WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, x, y, 0, 0,
                         nullptr, nullptr, wc.hInstance, nullptr);
}

// Keeps an IMalloc-allocated item list until the allocator frees it.
class ItemList {
 public:
  explicit ItemList(IMalloc* allocator) : allocator_(allocator) {}
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() {
    if (list_) allocator_->Free(list_);
  }
  LPITEMIDLIST* Put() { return &list_; }
  LPCITEMIDLIST get() const { return list_; }

 private:
  IMalloc* allocator_;
  LPITEMIDLIST list_ = nullptr;
};

}  // namespace

// UTF-8 needs no lead bytes in the path rules: no byte below 0x80 is ever
// part of a longer character.
Win32Platform::Win32Platform() : code_page_(CodePage::WithLeadBytes(CP_UTF8, {})) {
  ole_initialized_ = SUCCEEDED(OleInitialize(nullptr));
  title_ = ApplicationTitle(ExecutablePath(), code_page_, PathDelimiters());
  window_ = CreateApplicationWindow(title_);
}

Win32Platform::~Win32Platform() { Shutdown(); }

void Win32Platform::SetInputPath(const std::string& input_path) {
  input_path_ = input_path;
  built_in_.SetInputPath(input_path);
}

bool Win32Platform::Shutdown() {
  // The servers' boxes need the window; their files need nothing of OLE.
  bool saved = built_in_.Shutdown();
  if (window_) DestroyWindow(std::exchange(window_, nullptr));
  if (std::exchange(ole_initialized_, false)) OleUninitialize();
  return saved;
}

std::u16string Win32Platform::ToWide(std::string_view path) const { return Wtf8ToWide(path); }

std::string Win32Platform::FromWide(std::u16string_view wide) const { return WideToWtf8(wide); }

std::vector<std::string> Win32Platform::Arguments() {
  // The rule looks only at bytes below 0x80, which UTF-8 spends on nothing
  // else: splitting the UTF-8 form splits the wide command line.
  std::vector<std::string> items = SplitCommandLine(win32::PathFromWide(GetCommandLineW()));
  if (!items.empty()) items.erase(items.begin());
  return items;
}

std::string Win32Platform::ModuleFileName() { return ExecutablePath(); }

std::optional<FoundEntry> Win32Platform::FindFirst(const std::string& path) {
  // FindFirstFileW returns entries of every attribute, hidden and system
  // included, so the first match is taken as it comes.
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(win32::WidePath(path).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(search);
  FoundEntry entry;
  entry.name = win32::PathFromWide({data.cFileName, wcsnlen(data.cFileName, MAX_PATH)});
  entry.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return entry;
}

bool Win32Platform::NamesFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(win32::WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::unique_ptr<ReadableFile> Win32Platform::OpenInput(const std::string& path) {
  return win32::OpenFileForReading(path);
}

std::unique_ptr<WritableFile> Win32Platform::CreateOutput(const std::string& path, OutputKind /*kind*/) {
  return win32::CreateFileForWriting(path, std::string(FolderPart(path, AnsiCodePage(), PathDelimiters())));
}

bool Win32Platform::RemoveFile(const std::string& path) {
  return DeleteFileW(win32::WidePath(path).c_str()) != FALSE;
}

void Win32Platform::ShowMessage(std::string_view text) {
  std::u16string wide = Utf8ToWide(text);
  std::u16string caption = ToWide(title_);
  MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(wide.c_str()), reinterpret_cast<LPCWSTR>(caption.c_str()),
              MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

void Win32Platform::ShowErrorBox(std::string_view text) {
  std::u16string wide = Utf8ToWide(text);
  std::u16string caption = Utf8ToWide(TextFor(UserText::ErrorBoxTitle));
  MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(wide.c_str()), reinterpret_cast<LPCWSTR>(caption.c_str()),
              MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

bool Win32Platform::Confirm(std::string_view text) { return win32::ShowConfirmDialog(Utf8ToWide(text)); }

void Win32Platform::OpenDocument(const std::string& path) {
  ShellExecuteW(window_, L"Open", win32::WidePath(path).c_str(), nullptr, L"", 0);
}

std::string Win32Platform::DesktopFolderPath() {
  win32::ComPtr<IMalloc> allocator;
  if (FAILED(SHGetMalloc(allocator.Put()))) return {};
  ItemList list(allocator.get());
  if (FAILED(SHGetSpecialFolderLocation(window_, CSIDL_DESKTOP, list.Put()))) return {};
  wchar_t path[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(list.get(), path)) return {};
  return win32::PathFromWide({path, wcsnlen(path, MAX_PATH)});
}

bool Win32Platform::SaveShellLink(const ShellLinkFields& link) {
  win32::ComPtr<IUnknown> object;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_IUnknown, object.PutVoid());
  if (FAILED(hr)) throw win32::SysError(hr);
  win32::ComPtr<IShellLinkW> shell_link;
  if (FAILED(hr = object.QueryInto(IID_IShellLinkW, shell_link))) throw win32::SysError(hr);
  win32::ComPtr<IPersistFile> file;
  if (FAILED(hr = object.QueryInto(IID_IPersistFile, file))) throw win32::SysError(hr);

  // The setters' statuses do not matter: a link that cannot be saved shows
  // up in Save's.
  shell_link->SetPath(win32::WidePath(link.target).c_str());
  shell_link->SetArguments(win32::WidePath(link.arguments).c_str());
  shell_link->SetWorkingDirectory(win32::WidePath(link.working_directory).c_str());
  shell_link->SetDescription(win32::WidePath(link.description).c_str());
  return SUCCEEDED(file->Save(win32::WidePath(link.link_path).c_str(), FALSE));
}

AutoHandle Win32Platform::CreateAutomationObject(std::string_view prog_id) {
  // The writers give each application the input's code page; until then
  // strings go as they always have, in the ANSI code page.
  return win32::CreateDispatchObject(prog_id, &ansi_,
                                    [this](std::string_view id) { return built_in_.Create(id); });
}

}  // namespace tabelko
