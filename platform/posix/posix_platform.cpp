/*
 * Carries out the platform's operations with the locale, the environment, child processes and the
 * terminal. The constructor sets up the locale and the codec that later turns UTF-8 texts into the
 * terminal's encoding. Messages go to a zenity dialog when one can be run and otherwise to
 * standard error, while Confirm asks on the terminal alone. Opening files is left to the
 * posix_files functions, which are given one common set of open inputs.
 */
#include "platform/posix/posix_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "common/paths.h"
#include "platform/error.h"
#include "platform/posix/posix_codec.h"
#include "platform/posix/posix_files.h"

extern char** environ;

namespace tabelko {

// A variable that is set but empty counts as not set.
bool HasGraphicalSession() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// Tries the PATH folders in order and returns the first executable match, or an empty string. With
// "/usr/bin:/bin" the pieces are 0 to 8 and 9 to 13; then |start| is 14, past the size of 13, and
// the loop ends. Empty pieces are skipped.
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

// |argv| must not be empty, and its first element must be a path, since posix_spawn does not
// search PATH. The raw pointers refer into |argv|'s strings and need the closing null. Returns -1
// when the child cannot be started.
pid_t Spawn(const std::vector<std::string>& argv, posix_spawnattr_t* attr) {
  std::vector<char*> raw;
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, raw[0], nullptr, attr, raw.data(), environ) != 0) return -1;
  return pid;
}

}  // namespace

// Gives the child's exit status (0 to 255), or -1 when it could not be started or waited for, or
// was ended by a signal.
int RunAndWait(const std::vector<std::string>& argv) {
  pid_t pid = Spawn(argv, nullptr);
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal handled here may interrupt the wait while the child still runs, so only other
    // errors give up.
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

PosixPlatform::PosixPlatform(int argc, char** argv)
    : open_inputs_(std::make_shared<std::set<FileId>>()) {
  // Has to come before nl_langinfo, which reports the character set of the locale in force; until
  // then that is the "C" locale.
  std::setlocale(LC_ALL, "");
  codec_ = std::make_unique<PosixCodec>(nl_langinfo(CODESET));
  argv0_ = argc > 0 ? argv[0] : "tabelko";
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
}

PosixPlatform::~PosixPlatform() = default;

const CodePage& PosixPlatform::AnsiCodePage() const { return codec_->code_page(); }
std::u16string PosixPlatform::ToWide(std::string_view ansi) const { return codec_->ToWide(ansi); }
std::string PosixPlatform::FromWide(std::u16string_view wide) const { return codec_->FromWide(wide); }

std::string PosixPlatform::ModuleFileName() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink adds no terminating null, so the length must come from |n|. The name the program was
  // started by stands in when the link cannot be read.
  return n > 0 ? std::string(buffer, n) : argv0_;
}

void PosixPlatform::SetInputPath(const std::string&) {}

bool PosixPlatform::Shutdown() { return true; }

std::optional<FoundEntry> PosixPlatform::FindFirst(const std::string& path) { return FindFirstPosix(path); }

std::unique_ptr<ReadableFile> PosixPlatform::OpenInput(const std::string& path) {
  return OpenPosixInput(path, open_inputs_);
}

// Gets the same set as OpenInput, so an output can be checked against the inputs this process has
// open.
std::unique_ptr<WritableFile> PosixPlatform::CreateOutput(const std::string& path) {
  return CreatePosixOutput(path, *open_inputs_);
}

bool PosixPlatform::RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string PosixPlatform::Title() {
  // The title is worked out in the locale's bytes, as paths are, then converted because message
  // texts are UTF-8.
  return ToUtf8(ApplicationTitle(ModuleFileName(), AnsiCodePage(), PathDelimiters()));
}

namespace {

// A dialog through zenity when a graphical session has one; false when the
// caller should fall back to the terminal.
bool ZenityBox(const char* kind, const std::string& title, std::string_view text) {
  if (!HasGraphicalSession()) return false;
  std::string zenity = FindOnPath("zenity");
  if (zenity.empty()) return false;
  // Whatever exit status zenity gives, the message counts as shown, so closing the box does not
  // repeat it on the terminal.
  return RunAndWait({zenity, kind, "--no-markup", "--title=" + title, "--text=" + std::string(text)}) >= 0;
}

}  // namespace

void PosixPlatform::ShowMessage(std::string_view text) {
  std::string title = Title();
  if (ZenityBox("--info", title, text)) return;
  std::cerr << codec_->FromUtf8(title) << ": " << codec_->FromUtf8(text) << std::endl;
}

void PosixPlatform::ShowErrorBox(std::string_view text) {
  const std::string title = "アプリケーション エラー";
  if (ZenityBox("--error", title, text)) return;
  std::cerr << codec_->FromUtf8(title) << ": " << codec_->FromUtf8(text) << std::endl;
}

// Only a line of exactly "y" or "Y" confirms. An empty line, the end of input, or standard input
// that is no terminal means no, so an unattended run never waits here.
bool PosixPlatform::Confirm(std::string_view text) {
  if (!::isatty(STDIN_FILENO)) return false;
  std::cerr << codec_->FromUtf8("確認") << ": " << codec_->FromUtf8(text) << "\n"
            << codec_->FromUtf8("[はい(Y)/いいえ(N)] ") << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y";
}

void PosixPlatform::OpenDocument(const std::string& path) {
  if (!HasGraphicalSession()) return;
  std::string opener = FindOnPath("xdg-open");
  if (opener.empty()) return;
  // Detached in a session of its own; the program does not wait for the viewer.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A new session has no controlling terminal, so closing the terminal does not hang up the
  // viewer.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  Spawn({opener, path}, &attr);
  posix_spawnattr_destroy(&attr);
}

// Empty when HOME is unset or empty; whether the folder exists is not checked.
std::string PosixPlatform::DesktopFolderPath() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/Desktop" : std::string();
}

bool PosixPlatform::SaveShellLink(const ShellLinkFields& link) {
  return ::symlink(link.target.c_str(), link.link_path.c_str()) != 0;
}

AutoHandle PosixPlatform::CreateAutomationObject(std::string_view) {
  // What CLSIDFromProgID gives for a ProgID nobody registered.
  throw AppError(ErrorKind::OleSysError, "無効なクラス文字列です");
}

}  // namespace tabelko
