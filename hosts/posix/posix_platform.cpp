#include "hosts/posix/posix_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>

#include "common/paths.h"
#include "files/interrupt_cleanup.h"
#include "files/path.h"
#include "platform/buffered_file.h"
#include "platform/error.h"
#include "hosts/posix/file_manager_menus.h"
#include "hosts/posix/posix_codec.h"
#include "hosts/posix/posix_files.h"
#include "hosts/posix/terminal_text.h"
#include "platform/texts.h"

extern char** environ;

namespace tabelko {

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: |fd| itself, as those below it are open.
    int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) ::close(null);
  }
}

bool HasGraphicalSession() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

namespace {

constexpr char kProductName[] = "Tabelko";

pid_t Spawn(const std::vector<std::string>& argv, posix_spawnattr_t* attr) {
  std::vector<char*> raw;
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  // The child gets the standard descriptors and nothing else of the run,
  // not even what a library opened without close-on-exec a moment before.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, raw[0], &actions, attr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Starts |argv| in a session of its own without waiting for it; false when
// it could not start.
bool SpawnDetached(const std::vector<std::string>& argv) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = Spawn(argv, &attr);
  posix_spawnattr_destroy(&attr);
  return pid >= 0;
}

}  // namespace

std::string NotAnOption(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  return "./" + path;
}

int RunAndWait(const std::vector<std::string>& argv) {
  pid_t pid = Spawn(argv, nullptr);
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PosixPlatform::PosixPlatform(int argc, char** argv)
    : open_inputs_(std::make_shared<std::set<FileId>>()) {
  std::setlocale(LC_ALL, "");
  // Numbers are read from the input and written into the files with a
  // decimal point whatever the user's locale: a German locale's comma would
  // turn 1.5 into 1 and write margins the file format cannot read.
  std::setlocale(LC_NUMERIC, "C");
  codec_ = std::make_unique<PosixCodec>(nl_langinfo(CODESET));
  // Tabelko's files come from Windows business systems: what is not UTF-8
  // is Shift_JIS when the locale names no legacy set of its own.
  if (codec_->is_utf8()) cp932_ = std::make_unique<PosixCodec>("CP932");
  argv0_ = argc > 0 ? argv[0] : "tabelko";
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  options_ = ParseCommandLine(args, [](const std::string& arg) {
    struct stat st {};
    return ::stat(arg.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  });
  args_ = options_.files;
  session_ = CurrentSession();
  office_ = std::make_unique<OfficeServers>(*this);
}

void PosixPlatform::BeginFile(const std::string& path, size_t index, size_t count) {
  ReleaseRunLock();
  args_ = {path};
  file_index_ = index;
  file_count_ = count;
  input_path_.clear();
  published_.clear();
  dropped_page_.clear();
  opened_input_.clear();
  opened_input_state_ = {};
  office_ = std::make_unique<OfficeServers>(*this);
}

void PosixPlatform::EndSelection() {
  if (progress_) progress_->Finish();
}

std::string PosixPlatform::InOutputFolder(const std::string& path) const {
  if (!options_.output_folder_given) return path;
  std::string in = options_.output_folder;
  if (!in.ends_with('/')) in += '/';
  return in.append(FileNamePart(path, AnsiCodePage(), PathDelimiters()));
}

PosixPlatform::~PosixPlatform() { ReleaseRunLock(); }

const TextCodec& PosixPlatform::LegacyInputCodec() const {
  if (cp932_) return *cp932_;
  return *this;
}

const CodePage& PosixPlatform::AnsiCodePage() const { return codec_->AnsiCodePage(); }
std::u16string PosixPlatform::ToWide(std::string_view ansi) const { return codec_->ToWide(ansi); }
std::string PosixPlatform::FromWide(std::u16string_view wide) const { return codec_->FromWide(wide); }

std::string PosixPlatform::ModuleFileName() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, n) : argv0_;
}

void PosixPlatform::SetInputPath(const std::string& input_path) {
  input_path_ = input_path;
  // The servers name their files after the input, in the folder of the path they are given.
  office_->SetInputPath(InOutputFolder(input_path));
}

void PosixPlatform::SetFirstSectionShown(bool shown) {
  if (progress_) progress_->AllowWindow(shown);
}

std::string PosixPlatform::LocaleText(std::string_view utf8) const { return codec_->FromUtf8(utf8); }
bool PosixPlatform::LocaleIsUtf8() const { return codec_->is_utf8(); }

namespace {

// Paths built from an input given without a folder start with "./", which
// the user did not type.
std::string AsGiven(const std::string& path, const std::string& input_path) {
  if (input_path.find('/') == std::string::npos && path.starts_with("./")) return path.substr(2);
  return path;
}

}  // namespace

std::string PosixPlatform::WrittenList() const {
  std::string list;
  auto add = [&](UserText what, const std::string& path) {
    list += codec_->FromUtf8(FormatText(what, "")) +
            EscapeControlCharacters(AsGiven(path, input_path_), codec_->is_utf8()) + "\n";
  };
  for (const auto& [kind, path] : published_) add(kind == OutputKind::Page ? UserText::PageWritten : UserText::FileWritten, path);
  for (auto kind : {SavedDocument::Kind::Workbook, SavedDocument::Kind::Document}) {
    for (const SavedDocument& file : office_->Saved()) {
      if (file.kind != kind) continue;
      bool workbook = kind == SavedDocument::Kind::Workbook;
      if (file.incomplete) {
        add(workbook ? UserText::WorkbookSavedIncomplete : UserText::DocumentSavedIncomplete, file.path);
      } else {
        add(workbook ? UserText::WorkbookSaved : UserText::DocumentSaved, file.path);
      }
    }
  }
  return list;
}

void PosixPlatform::SetRunFailed() { office_->SetRunFailed(); }

std::string PosixPlatform::ForStandardError(std::string_view utf8) const {
  std::string text = codec_->FromUtf8(utf8);
  if (!::isatty(STDERR_FILENO)) return text;
  return EscapeControlCharacters(text, codec_->is_utf8(), true);
}

void PosixPlatform::ReleaseRunLock() {
  if (run_lock_ >= 0) ::close(run_lock_);
  run_lock_ = -1;
}

bool PosixPlatform::Shutdown() {
  bool saved = office_->Shutdown() && dropped_page_.empty();
  ReleaseRunLock();
  if (progress_) {
    // One display for the whole selection: its window stays for the next file.
    if (file_index_ < file_count_) {
      progress_->EndFile();
    } else {
      progress_->Finish();
    }
  }
  // Scripts that read the output keep a silent run.  The list only reports:
  // a terminal that no longer takes it changes nothing of the run's outcome.
  if (::isatty(STDOUT_FILENO)) std::cout << WrittenList() << std::flush;
  return saved;
}

std::optional<FoundEntry> PosixPlatform::FindFirst(const std::string& path) { return FindFirstPosix(path); }

namespace {

// Runs |action|; a file failure it raises is about |path|.
template <class Action>
auto AboutFile(const std::string& path, Action action) {
  try {
    return action();
  } catch (AppError& error) {
    if (error.path().empty()) error.SetPlace(path);
    throw;
  }
}

// The input file, telling the progress display of every read.
class ProgressInput : public ReadableFile {
 public:
  ProgressInput(std::unique_ptr<ReadableFile> file, std::shared_ptr<ProgressDisplay> progress, std::string path)
      : file_(std::move(file)), progress_(std::move(progress)), path_(std::move(path)) {}
  size_t Read(char* buffer, size_t size) override {
    size_t n = AboutFile(path_, [&] { return file_->Read(buffer, size); });
    progress_->Advance(n);
    return n;
  }
  void Rewind() override {
    AboutFile(path_, [&] { file_->Rewind(); });
    progress_->Rewind();
  }
  void Close() override {
    AboutFile(path_, [&] { file_->Close(); });
  }

 private:
  std::unique_ptr<ReadableFile> file_;
  std::shared_ptr<ProgressDisplay> progress_;
  std::string path_;
};

// A file built aside, telling the platform when it has taken its name; a
// failure is about the file's path.
class ReportedOutput : public WritableFile {
 public:
  /// |before| runs before the file takes its name, and may refuse it by throwing.
  ReportedOutput(std::unique_ptr<WritableFile> file, std::string path, std::function<void()> before,
             std::function<void(const std::string&)> published)
      : file_(std::move(file)), path_(std::move(path)), before_(std::move(before)), published_(std::move(published)) {}
  void Write(std::string_view bytes) override {
    AboutFile(path_, [&] { file_->Write(bytes); });
  }
  std::span<char> Room(size_t least) override {
    return AboutFile(path_, [&] { return file_->Room(least); });
  }
  void Commit(size_t used) override { file_->Commit(used); }
  void Close() override {
    if (done_) return;
    before_();
    AboutFile(path_, [&] { file_->Close(); });
    done_ = true;
    published_(file_->path());
  }
  const std::string& path() const override { return file_->path(); }

 private:
  std::unique_ptr<WritableFile> file_;
  std::string path_;
  std::function<void()> before_;
  std::function<void(const std::string&)> published_;
  bool done_ = false;
};

uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// How long a run goes before its progress shows: half a second, or what
// TABELKO_PROGRESS_AFTER_MS says (tests set 0, so that what they see does
// not depend on the machine's speed).
ProgressDisplay::Clock::duration QuietTime() {
  const char* set = std::getenv("TABELKO_PROGRESS_AFTER_MS");
  if (!set || !*set) return ProgressDisplay::kQuietTime;
  char* end = nullptr;
  long ms = std::strtol(set, &end, 10);
  if (*end != '\0' || ms < 0) return ProgressDisplay::kQuietTime;
  return std::chrono::milliseconds(ms);
}

}  // namespace

std::unique_ptr<ReadableFile> PosixPlatform::OpenInput(const std::string& path) {
  // The run holds its input's lock until its files are saved.
  ReleaseRunLock();
  auto file = AboutFile(path, [&] { return OpenPosixInput(path, open_inputs_, &run_lock_); });
  opened_input_ = path;
  AboutFile(path, [&] {
    if (::fstat(run_lock_, &opened_input_state_) != 0) throw FileErrorFromErrno(errno);
  });
  ProgressPlace place = ProgressPlaceFor(session_);
  std::string name(FileNamePart(path, AnsiCodePage(), PathDelimiters()));
  // The terminal takes the locale's bytes; zenity takes UTF-8.
  bool new_display = !progress_ || file_index_ == 1;
  if (place == ProgressPlace::Window) {
    if (new_display) {
      // The window stands for the application filling its file, so it bears
      // the product's name, not the program file's.
      progress_ = std::make_shared<ProgressDisplay>(
          place, ProgressLabels{TextFor(UserText::Converting), TextFor(UserText::Saving)}, kProductName,
          session_.zenity, QuietTime());
    }
    name = ToUtf8(name);
    progress_->OnCancel(StopRun());
  } else if (new_display) {
    progress_ = std::make_shared<ProgressDisplay>(
        place, ProgressLabels{LocaleText(TextFor(UserText::Converting)), LocaleText(TextFor(UserText::Saving))}, "",
        "", QuietTime());
  }
  progress_->SetFileOf(file_index_, file_count_);
  progress_->Start(std::move(name), FileSize(path));
  return std::make_unique<ProgressInput>(std::move(file), progress_, path);
}


namespace {

// A page no folder would take: what is written goes nowhere.
class DroppedPage : public BufferedFile {
 public:
  explicit DroppedPage(std::string path) : BufferedFile(kMostRoom), path_(std::move(path)) {}
  void Close() override { Flush(); }
  const std::string& path() const override { return path_; }

 private:
  void WriteThrough(std::string_view) override {}
  std::string path_;
};

}  // namespace

std::unique_ptr<WritableFile> PosixPlatform::CreateOutput(const std::string& path, OutputKind kind) {
  const std::string wanted = InOutputFolder(path);
  const bool page = kind == OutputKind::Page;
  PagePlace place = PagePlace::Beside;
  std::unique_ptr<WritableFile> file;
  try {
    file = AboutFile(wanted, [&] {
      return page ? CreatePosixOutput(wanted, *open_inputs_, DocumentsFolder(), &place)
                  : CreatePosixOutput(wanted, *open_inputs_);
    });
  } catch (const AppError& error) {
    if (!page || place != PagePlace::Nowhere) throw;
    // The page alone is lost: the run goes on for the workbook and the
    // document, which stay whole, and ends with a failure.
    ShowGeneralError(error, "");
    ShowMessage(FormatText(UserText::PageNotWritten, ToUtf8(wanted)));
    dropped_page_ = wanted;
    return std::make_unique<DroppedPage>(wanted);
  }
  // A file made of an input that changed under the run would hold parts of two versions.
  auto input_unchanged = [this] {
    if (run_lock_ < 0) return;
    AboutFile(opened_input_, [&] { CheckInputUnchanged(run_lock_, opened_input_, opened_input_state_); });
  };
  auto tell_published = [this, path = wanted, place, kind](const std::string& published) {
    published_.emplace_back(kind, published);
    const std::string noun = TextFor(kind == OutputKind::Page ? UserText::PageNoun : UserText::FileNoun);
    if (place == PagePlace::Documents) {
      ShowMessage(FormatText(UserText::SavedElsewhere, noun, ToUtf8(published)));
    } else if (published != path) {
      ShowMessage(FormatText(UserText::NameShortened, noun, ToUtf8(published)));
    }
  };
  return std::make_unique<ReportedOutput>(std::move(file), wanted, input_unchanged, tell_published);
}

void PosixPlatform::ShowSaving(const std::string& name, int percent) {
  if (!progress_) return;
  progress_->Saving(ProgressPlaceFor(session_) == ProgressPlace::Window ? ToUtf8(name) : name, percent);
}

void PosixPlatform::ClearProgress() {
  if (progress_) progress_->Clear();
}

std::string PosixPlatform::Title() {
  return ToUtf8(ApplicationTitle(ModuleFileName(), AnsiCodePage(), PathDelimiters()));
}

namespace {

// A dialog through zenity; false unless the user saw it for certain.  zenity
// ends with 0 for the OK button; with 1 both for a window the user closed and
// for one it could not open (a display that is set but cannot be reached), so
// a message closed that way is written to standard error as well, where it
// may be a line too many but is never lost.
bool ZenityBox(const std::string& zenity, const char* kind, const std::string& title, std::string_view text) {
  return RunAndWait({zenity, kind, "--no-markup", "--title=" + title, "--text=" + std::string(text)}) == 0;
}

// A button's label with |mark| in place of the '&' before its access key
// (zenity takes '_'; a terminal shows none).
std::string WithAccessMark(UserText label, std::string_view mark) {
  std::string text = TextFor(label);
  size_t amp = text.find('&');
  if (amp != std::string::npos) text.replace(amp, 1, mark);
  return text;
}

// The question through zenity; nullopt when it could not be asked.  Escape
// and closing the window end zenity with 1, like the No button (and so does
// a window that could not open: not Yes either way).
std::optional<bool> ZenityQuestion(const std::string& zenity, std::string_view text) {
  int status = RunAndWait({zenity, "--question", "--no-markup",
                           std::string("--title=") + TextFor(UserText::ConfirmTitle), "--icon-name=dialog-question",
                           "--ok-label=" + WithAccessMark(UserText::YesButton, "_"),
                           "--cancel-label=" + WithAccessMark(UserText::NoButton, "_"), "--text=" + std::string(text)});
  if (status < 0) return std::nullopt;
  return status == 0;
}

// The texts end their lines with CR LF; a terminal, or a log of it, wants LF.
std::string WithLineFeeds(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

std::string PosixPlatform::ErrorLine(const std::string& path, int64_t line, std::string_view text) {
  // The usual form of a command's complaint: program, file (and line), text.
  std::string out = ForStandardError(Title()) + ": ";
  if (!path.empty()) {
    out += ::isatty(STDERR_FILENO) ? EscapeControlCharacters(AsGiven(path, input_path_), codec_->is_utf8())
                                   : AsGiven(path, input_path_);
    if (line > 0) out += ":" + std::to_string(line);
    out += ": ";
  }
  return out + ForStandardError(WithLineFeeds(text)) + "\n";
}

void PosixPlatform::Speak(const char* kind, const std::string& title, const std::string& path, int64_t line,
                          std::string_view text) {
  ClearProgress();
  if (MessagePlaceFor(session_) == MessagePlace::Dialog) {
    std::string shown(text);
    if (!path.empty()) {
      // A dialog names the file without its folder, which the file manager shows.
      std::string name = ToUtf8(std::string(FileNamePart(path, AnsiCodePage(), PathDelimiters())));
      if (line > 0) name = FormatText(UserText::FileLine, name, line);
      shown = name + ": " + shown;
    }
    if (ZenityBox(session_.zenity, kind, title, shown)) return;
  }
  std::cerr << ErrorLine(path, line, text) << std::flush;
}

void PosixPlatform::ShowMessage(std::string_view text) { Speak("--info", Title(), "", 0, text); }

void PosixPlatform::ShowMessageAbout(const std::string& path, std::string_view text) {
  Speak("--info", Title(), path, 0, text);
}

void PosixPlatform::ShowErrorBox(std::string_view text) {
  Speak("--error", TextFor(UserText::ErrorBoxTitle), "", 0, text);
}

void PosixPlatform::ShowGeneralError(const AppError& error, std::string_view) {
  Speak("--error", TextFor(UserText::ErrorBoxTitle), error.path(), error.line(), error.message());
}

void PosixPlatform::NoteMoreFieldsThanHeader(const std::string& path, const WiderLines& lines) {
  // A note for the user at a terminal; a file manager's run gets no dialog for it.
  if (!session_.from_terminal()) return;
  ClearProgress();
  std::cerr << ErrorLine(path, lines.first_line, FormatText(UserText::MoreFieldsThanHeader, lines.lines, lines.header_fields))
            << std::flush;
}

bool PosixPlatform::Confirm(std::string_view text) {
  ClearProgress();
  switch (QuestionPlaceFor(session_)) {
    case QuestionPlace::Dialog:
      if (auto answer = ZenityQuestion(session_.zenity, text)) return *answer;
      break;
    case QuestionPlace::Terminal: {
      // The answers typed, the default (No) in capitals, as terminal programs ask.
      std::string choices = TextFor(UserText::AnswerChoices);
      choices += ' ';
      std::cerr << ForStandardError(TextFor(UserText::ConfirmTitle)) << ": "
                << ForStandardError(WithLineFeeds(text)) << "\n"
                << ForStandardError(choices) << std::flush;
      std::string answer;
      if (!std::getline(std::cin, answer)) return false;
      return answer == "y" || answer == "Y";
    }
    case QuestionPlace::Nowhere: break;
  }
  // Data on standard input is no answer, and an unanswered question is not Yes.
  question_unanswered_ = true;
  std::cerr << ErrorLine("", 0, TextFor(UserText::QuestionNeedsTerminal)) << std::flush;
  return false;
}

std::function<void()> PosixPlatform::StopRun() {
  // Made now: it runs on whichever thread notices the Cancel, and ends the
  // process without touching the platform.
  std::string name = ToUtf8(std::string(FileNamePart(input_path_, AnsiCodePage(), PathDelimiters())));
  std::string text = name.empty() ? TextFor(UserText::RunStopped) : name + ": " + TextFor(UserText::RunStopped);
  std::vector<std::string> dialog = {session_.zenity, "--info", "--no-markup", "--title=" + Title(), "--text=" + text};
  std::string line = ErrorLine(input_path_, 0, TextFor(UserText::RunStopped));
  return [dialog, line] {
    // What a signal would leave behind goes; unnamed files go with the process.
    RemoveWatchedNames();
    if (!SpawnDetached(dialog)) {
      ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
      (void)ignored;
    }
    ::_exit(kStatusStopped);
  };
}

void PosixPlatform::OpenDocument(const std::string& path) {
  // A page that was not written leaves nothing to show (an older page is not this run's).
  if (!dropped_page_.empty() && path == dropped_page_) return;
  // A command on a terminal lists what it wrote; it opens nothing unasked.
  if (session_.from_terminal() && !options_.open) return;
  if (!HasGraphicalSession()) return;
  std::string opener = FindOnPath("xdg-open");
  if (opener.empty()) return;
  // Detached in a session of its own; the program does not wait for the viewer.
  SpawnDetached({opener, NotAnOption(path)});
}

namespace {

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string ReadSmallFile(const std::string& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return text;
}

// Takes a double-quoted shell word from the front of |s|: the text between
// the quotes with backslash escapes undone; nullopt when it is not one.
std::optional<std::string> TakeQuoted(std::string_view s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string value;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '"') return value;
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    value += s[i];
  }
  return std::nullopt;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

}  // namespace

std::string UserDirFromUserDirs(std::string_view text, std::string_view key, const std::string& home) {
  constexpr std::string_view kHome = "$HOME";
  std::string found;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = TrimLeft(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.starts_with(key)) continue;
    line = TrimLeft(line.substr(key.size()));
    if (!line.starts_with('=')) continue;
    auto value = TakeQuoted(TrimLeft(line.substr(1)));
    if (!value) continue;
    // The file allows two forms only: under $HOME, or an absolute path.
    if (value->starts_with(kHome) && (value->size() == kHome.size() || (*value)[kHome.size()] == '/')) {
      if (home.empty()) continue;
      found = value->size() == kHome.size() ? home : InFolder(home, value->substr(kHome.size() + 1));
    } else if (value->starts_with('/')) {
      found = *value;
    }
  }
  return found;
}

std::string XdgBaseFolder(const char* variable, std::string_view under_home) {
  std::string base = EnvValue(variable);
  if (base.starts_with('/')) return base;
  std::string home = EnvValue("HOME");
  return home.empty() ? std::string() : InFolder(home, under_home);
}

namespace {

// The user's folder of |key| in user-dirs.dirs; empty when it names none.
std::string UserDir(std::string_view key) {
  std::string config = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return {};
  return UserDirFromUserDirs(ReadSmallFile(InFolder(config, "user-dirs.dirs")), key, EnvValue("HOME"));
}

}  // namespace

std::string PosixPlatform::DocumentsFolder() {
  std::string documents = UserDir("XDG_DOCUMENTS_DIR");
  return documents.empty() ? EnvValue("HOME") : documents;
}

void PosixPlatform::ReportChanges(const std::vector<std::string>& lines) {
  // As the list of files written: for the user at a terminal, not for
  // scripts; from the desktop, one message confirms the answer.
  if (::isatty(STDOUT_FILENO)) {
    for (const std::string& line : lines) std::cout << LocaleText(line) << "\n";
    std::cout << std::flush;
  } else if (MessagePlaceFor(session_) == MessagePlace::Dialog) {
    std::string text;
    for (const std::string& line : lines) text.append(text.empty() ? "" : "\n").append(line);
    ShowMessage(text);
  }
}

AutoHandle PosixPlatform::CreateAutomationObject(std::string_view prog_id) {
  if (auto server = office_->Create(prog_id)) return AutoHandle(std::move(server), this);
  // What CLSIDFromProgID gives for a ProgID nobody registered.
  throw AppError(ErrorKind::OleSysError, TextFor(UserText::InvalidClassString));
}

}  // namespace tabelko
