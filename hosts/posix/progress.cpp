#include "hosts/posix/progress.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "hosts/posix/posix_platform.h"

extern char** environ;

namespace tabelko {

namespace {

using namespace std::chrono_literals;

constexpr auto kQuietTime = 500ms;
constexpr auto kRedrawInterval = 100ms;

// The line goes back to its start and is erased to its end.
constexpr char kEraseLine[] = "\r\x1b[K";

// A write that a closed reader does not turn into a fatal signal: SIGPIPE is
// held back for the call and a pending one taken away.  The bytes written,
// or -1 with errno set.
ssize_t WriteWithoutSigpipe(int fd, const std::string& bytes) {
  sigset_t pipe_signal, old_mask;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
  ssize_t n = ::write(fd, bytes.data(), bytes.size());
  int err = errno;
  if (n < 0 && err == EPIPE) {
    const timespec no_wait{};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = err;
  return n;
}

// zenity reads its --text as Pango markup.
std::string EscapeMarkup(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

ProgressPlace ChooseProgressPlace() {
  if (::isatty(STDERR_FILENO)) return ProgressPlace::Terminal;
  bool from_terminal = ::isatty(STDIN_FILENO) || ::isatty(STDOUT_FILENO);
  if (!from_terminal && HasGraphicalSession()) return ProgressPlace::Window;
  return ProgressPlace::None;
}

ProgressDisplay::ProgressDisplay(ProgressPlace place, std::string label, std::string title, std::string zenity,
                                 int terminal_fd)
    : place_(place),
      label_(std::move(label)),
      title_(std::move(title)),
      zenity_(std::move(zenity)),
      terminal_fd_(terminal_fd) {
  if (place_ == ProgressPlace::Window && zenity_.empty()) place_ = ProgressPlace::None;
}

ProgressDisplay::~ProgressDisplay() { CloseWindow(); }

void ProgressDisplay::Start(std::string name, uint64_t total, Clock::time_point now) {
  name_ = std::move(name);
  total_ = total;
  done_ = 0;
  start_ = now;
  started_ = true;
}

int ProgressDisplay::Percent() const {
  // 100 only at the end: after the last read the run still finishes and saves.
  if (total_ == 0) return 99;
  return static_cast<int>(std::min<uint64_t>(done_ * 100 / total_, 99));
}

void ProgressDisplay::Advance(uint64_t bytes, Clock::time_point now) {
  done_ += bytes;
  if (place_ == ProgressPlace::None || !started_ || now - start_ < kQuietTime) return;
  if (shown_percent_ >= 0 && now - last_shown_ < kRedrawInterval) return;
  Show(now);
}

void ProgressDisplay::Show(Clock::time_point now) {
  int percent = Percent();
  if (percent == shown_percent_) return;
  last_shown_ = now;
  if (place_ == ProgressPlace::Terminal) {
    DrawLine(percent);
  } else if (window_fd_ >= 0 || OpenWindow()) {
    FeedWindow(percent);
  }
}

void ProgressDisplay::DrawLine(int percent) {
  // Drawn from the line's start, and whatever a longer line left is erased after it.
  std::string line = "\r" + label_ + " " + name_ + " " + std::to_string(percent) + "%\x1b[K";
  if (WriteWithoutSigpipe(terminal_fd_, line) != static_cast<ssize_t>(line.size())) {
    // A terminal that takes no more gets no more progress.
    place_ = ProgressPlace::None;
    return;
  }
  shown_percent_ = percent;
  line_drawn_ = true;
}

void ProgressDisplay::Clear() {
  if (!line_drawn_) return;
  WriteWithoutSigpipe(terminal_fd_, kEraseLine);
  line_drawn_ = false;
  shown_percent_ = -1;
}

bool ProgressDisplay::OpenWindow() {
  if (window_gone_ || window_allowed_ != true) return false;
  window_gone_ = true;  // one attempt only
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argv = {zenity_,           "--progress",        "--auto-close",
                                   "--no-cancel",     "--title=" + title_, "--text=" + EscapeMarkup(label_ + " " + name_)};
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (spawned != 0) {
    ::close(fds[1]);
    return false;
  }
  // The run never waits for the window: an update it cannot take now is dropped.
  if (::fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0) {
    ::close(fds[1]);
    return false;
  }
  window_fd_ = fds[1];
  window_pid_ = pid;
  window_gone_ = false;
  return true;
}

void ProgressDisplay::FeedWindow(int percent) {
  if (window_fd_ < 0) return;
  ssize_t n = WriteWithoutSigpipe(window_fd_, std::to_string(percent) + "\n");
  if (n >= 0) {
    shown_percent_ = percent;
  } else if (errno != EAGAIN && errno != EINTR) {
    // The window has gone (closed by the user, or zenity failed): the run goes on without it.
    CloseWindow();
    window_gone_ = true;
  }
}

void ProgressDisplay::CloseWindow() {
  if (window_fd_ >= 0) ::close(window_fd_);
  window_fd_ = -1;
  // Reaped if it has already ended; otherwise it ends on its own after the program.
  if (window_pid_ > 0) ::waitpid(window_pid_, nullptr, WNOHANG);
  window_pid_ = -1;
}

void ProgressDisplay::Finish() {
  if (!started_) return;
  started_ = false;
  if (place_ == ProgressPlace::Terminal) Clear();
  if (window_fd_ >= 0) {
    FeedWindow(100);
    CloseWindow();
  }
}

}  // namespace tabelko
