#include "hosts/posix/file_manager_menus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "files/output_file.h"
#include "files/path.h"
#include "hosts/posix/posix_platform.h"
#include "hosts/posix/thunar_actions.h"
#include "platform/texts.h"

namespace tabelko {

namespace {

// The name of the action in Tabelko's service menu.
constexpr std::string_view kServiceAction = "[Desktop Action tabelko]";
constexpr size_t kMostMenuFileBytes = 16 << 20;

// |name| in |folder|; none where there is no folder.
std::string Joined(const std::string& folder, std::string_view name) {
  return folder.empty() ? std::string() : InFolder(folder, name);
}

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Creates every missing folder above |path|; what cannot be created shows
// when the entry is written.
void MakeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0777);
  }
}

// The whole of the regular file at |path|, read through a link when
// |follow|.
Result<std::string> ReadMenuFile(const std::string& path, bool follow) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return Status::FromErrno(errno);
  std::string text;
  char buffer[65536];
  int err = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMostMenuFileBytes) {
      err = EFBIG;
      break;
    }
  }
  ::close(fd);
  if (err) return Status::FromErrno(err);
  return text;
}

// The menu file's bytes, or nullopt with |why| it could not be read.
std::optional<std::string> ReadOrSayWhy(const std::string& path, bool follow, std::string& why) {
  auto text = ReadMenuFile(path, follow);
  if (!text.ok()) {
    why = text.reason();
    return std::nullopt;
  }
  return std::move(text.value());
}

bool CanRun(const std::string& program) { return !program.empty() && ::access(program.c_str(), X_OK) == 0; }

// A desktop entry's string value with its escapes undone.
std::string Unescaped(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    char c = value[++i];
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// The first argument of an Exec value (its string escapes already undone),
// with "%%" read as "%".
std::string FirstExecArgument(std::string_view exec) {
  std::string word;
  size_t i = 0;
  if (!exec.empty() && exec[0] == '"') {
    for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      word += exec[i];
    }
  } else {
    word = exec.substr(0, exec.find(' '));
  }
  std::string out;
  for (size_t j = 0; j < word.size(); ++j) {
    out += word[j];
    if (word[j] == '%' && j + 1 < word.size() && word[j + 1] == '%') ++j;
  }
  return out;
}

enum class State {
  Absent,      ///< no entry of Tabelko's (a file may hold the place without one)
  Own,         ///< Tabelko's, starting a program that is there
  Stale,       ///< Tabelko's, but its program has gone
  Foreign,     ///< something that is not Tabelko's holds the place
  Unreadable,  ///< the file that would hold it cannot be read or made out
};

// One file manager's menu.  Look() comes first; Put() and Take() act on
// what it found.
class Menu {
 public:
  Menu(const char* file_manager, std::string path) : entry_{file_manager, std::move(path)} {}
  virtual ~Menu() = default;
  const MenuEntry& entry() const { return entry_; }
  const std::string& path() const { return entry_.path; }
  /// |why| is set for Unreadable.
  virtual State Look(std::string& why) = 0;
  virtual Status Put(const std::string& program, State found) = 0;
  /// Where the entry is a file of its own, it goes.
  virtual Status Take() { return ::unlink(path().c_str()) == 0 ? Status() : Status::FromErrno(errno); }

 private:
  MenuEntry entry_;
};

// GNOME Files, Nemo, Caja: the scripts folder hands the chosen files to
// whatever is in it as arguments.  Tabelko's entry is a link to a program
// named tabelko.
class ScriptsFolderMenu : public Menu {
 public:
  using Menu::Menu;
  State Look(std::string& /*why*/) override {
    struct stat st {};
    if (::lstat(path().c_str(), &st) != 0) return State::Absent;
    if (!S_ISLNK(st.st_mode)) return State::Foreign;
    char target[4096];
    ssize_t n = ::readlink(path().c_str(), target, sizeof target);
    if (n < 0 || BaseName(std::string_view(target, static_cast<size_t>(n))) != "tabelko") return State::Foreign;
    return ::stat(path().c_str(), &st) == 0 ? State::Own : State::Stale;
  }
  Status Put(const std::string& program, State /*found*/) override { return PlaceLink(path(), program); }
};

// Dolphin: a service menu of its own, which KDE runs only when it is
// executable.
class ServiceMenu : public Menu {
 public:
  using Menu::Menu;
  State Look(std::string& why) override {
    struct stat st {};
    if (::lstat(path().c_str(), &st) != 0) return State::Absent;
    if (!S_ISREG(st.st_mode)) return State::Foreign;
    auto text = ReadOrSayWhy(path(), false, why);
    if (!text) return State::Unreadable;
    auto program = ProgramOfServiceMenu(*text);
    if (!program) return State::Foreign;
    return CanRun(*program) ? State::Own : State::Stale;
  }
  Status Put(const std::string& program, State /*found*/) override {
    MakeParentFolders(path());
    return ReplaceFileWhole(path(), DolphinServiceMenu(program), NewFileMode(true));
  }
};

// Thunar: one <action> among the user's own in uca.xml.  A user without
// the file sees the system's actions (/etc/xdg/Thunar/uca.xml); a new file
// starts from those, as Thunar's own editor does, so that none goes missing.
class CustomActionsMenu : public Menu {
 public:
  using Menu::Menu;
  State Look(std::string& why) override {
    struct stat st {};
    if (::lstat(path().c_str(), &st) != 0) return State::Absent;
    is_link_ = S_ISLNK(st.st_mode);
    if (::stat(path().c_str(), &st) != 0) return State::Absent;
    if (!S_ISREG(st.st_mode)) return State::Foreign;
    mode_ = st.st_mode & 07777;
    text_ = ReadOrSayWhy(path(), true, why);
    if (!text_) return State::Unreadable;
    auto layout = ReadUcaLayout(*text_);
    if (auto* bad = std::get_if<UcaUnreadable>(&layout)) {
      why = FormatText(UserText::MenuFileUnreadable, bad->line, bad->column);
      return State::Unreadable;
    }
    layout_ = std::get<UcaLayout>(layout);
    if (layout_.own.empty()) return State::Absent;
    for (const auto& action : layout_.own) {
      if (CanRun(ProgramOfCommand(action.command))) return State::Own;
    }
    return State::Stale;
  }

  Status Put(const std::string& program, State /*found*/) override {
    if (is_link_) return Status::Failure(TextFor(UserText::OutputIsLink));
    mode_t mode = mode_;
    if (!text_) {
      StartFromSystemActions();
      mode = NewFileMode();
      MakeParentFolders(path());
    }
    return ReplaceFileWhole(path(), UcaWithOwnAction(*text_, layout_, program), mode);
  }

  Status Take() override {
    if (is_link_) return Status::Failure(TextFor(UserText::OutputIsLink));
    return ReplaceFileWhole(path(), UcaWithoutOwnActions(*text_, layout_), mode_);
  }

 private:
  void StartFromSystemActions() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      std::string folder = list.substr(start, end - start);
      start = end + 1;
      if (folder.empty() || folder[0] != '/') continue;
      auto text = ReadMenuFile(InFolder(folder, "Thunar/uca.xml"), true);
      if (!text.ok()) continue;
      std::string* system = &text.value();
      auto layout = ReadUcaLayout(*system);
      if (auto* read = std::get_if<UcaLayout>(&layout)) {
        text_ = std::move(*system);
        layout_ = *read;
        return;
      }
    }
    text_ = EmptyUcaFile();
    layout_ = std::get<UcaLayout>(ReadUcaLayout(*text_));
  }

  bool is_link_ = false;
  mode_t mode_ = 0;
  std::optional<std::string> text_;  ///< the file's bytes, when there is one
  UcaLayout layout_;
};

// Every menu that has a place, in the order they are reported.
std::vector<std::unique_ptr<Menu>> Menus() {
  std::string data = XdgBaseFolder("XDG_DATA_HOME", ".local/share");
  std::string config = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  std::vector<std::unique_ptr<Menu>> menus;
  auto add = [&](auto menu) {
    if (!menu->path().empty()) menus.push_back(std::move(menu));
  };
  add(std::make_unique<ScriptsFolderMenu>("GNOME Files", Joined(data, "nautilus/scripts/Tabelko")));
  add(std::make_unique<ScriptsFolderMenu>("Nemo", Joined(data, "nemo/scripts/Tabelko")));
  add(std::make_unique<ScriptsFolderMenu>("Caja", Joined(config, "caja/scripts/Tabelko")));
  add(std::make_unique<ServiceMenu>("Dolphin", Joined(data, "kio/servicemenus/tabelko.desktop")));
  add(std::make_unique<CustomActionsMenu>("Thunar", Joined(config, "Thunar/uca.xml")));
  return menus;
}

}  // namespace

bool PosixSendToMenus::HavePlace() { return !Menus().empty(); }

std::vector<MenuEntry> PosixSendToMenus::Present() {
  std::vector<MenuEntry> present;
  for (auto& menu : Menus()) {
    std::string why;
    if (menu->Look(why) == State::Own) present.push_back(menu->entry());
  }
  return present;
}

std::vector<MenuChange> PosixSendToMenus::AddAll(const std::string& program) {
  std::vector<MenuChange> changes;
  for (auto& menu : Menus()) {
    std::string why;
    switch (State found = menu->Look(why)) {
      case State::Own: break;
      case State::Foreign: changes.push_back({menu->entry(), TextFor(UserText::MenuNameTaken)}); break;
      case State::Unreadable: changes.push_back({menu->entry(), why}); break;
      case State::Absent:
      case State::Stale: changes.push_back({menu->entry(), menu->Put(program, found).reason()}); break;
    }
  }
  return changes;
}

std::vector<MenuChange> PosixSendToMenus::RemoveAll() {
  std::vector<MenuChange> changes;
  for (auto& menu : Menus()) {
    std::string why;
    switch (menu->Look(why)) {
      case State::Absent:
      case State::Foreign: break;
      // It may hold Tabelko's entry: the user is told it could not be looked at.
      case State::Unreadable: changes.push_back({menu->entry(), why}); break;
      case State::Own:
      case State::Stale: changes.push_back({menu->entry(), menu->Take().reason()}); break;
    }
  }
  return changes;
}

std::string DesktopExecArgument(std::string_view argument) {
  // The quoting rule first, then the escapes of every string value.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string DolphinServiceMenu(const std::string& program) {
  const std::string exec = "Exec=" + DesktopExecArgument(program) + " %f\n";
  return "# Tabelko in Dolphin's menu.  Started without a file, tabelko offers to\n"
         "# take it out again.\n"
         "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tabelko\n"
         "Icon=tabelko\n" +
         exec +
         "NoDisplay=true\n"
         "MimeType=text/plain;text/csv;text/tab-separated-values;\n"
         "Actions=tabelko;\n"
         "X-KDE-Priority=TopLevel\n"
         "X-KDE-RequiredNumberOfUrls=1\n"
         "\n" +
         std::string(kServiceAction) +
         "\n"
         "Name=Tabelko\n"
         "Icon=tabelko\n" +
         exec;
}

std::optional<std::string> ProgramOfServiceMenu(std::string_view text) {
  size_t group = std::string_view::npos;
  for (size_t at = 0; (at = text.find(kServiceAction, at)) != std::string_view::npos; at += kServiceAction.size()) {
    bool line_start = at == 0 || text[at - 1] == '\n';
    size_t after = at + kServiceAction.size();
    bool line_end = after == text.size() || text[after] == '\n' || text[after] == '\r';
    if (line_start && line_end) {
      group = after;
      break;
    }
  }
  if (group == std::string_view::npos) return std::nullopt;
  for (size_t at = group; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with('[')) break;
    if (line.starts_with("Exec=")) return FirstExecArgument(Unescaped(line.substr(5)));
  }
  return std::string();
}

Status PlaceLink(const std::string& link, const std::string& target) {
  MakeParentFolders(link);
  struct stat st {};
  // A link left behind by a program that has since moved counts as absent,
  // so registering again repairs it.
  if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(link.c_str(), &st) != 0) {
    ::unlink(link.c_str());
  }
  return ::symlink(target.c_str(), link.c_str()) == 0 ? Status() : Status::FromErrno(errno);
}

}  // namespace tabelko
