#include "hosts/posix/progress.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <vector>

extern char** environ;

namespace tabelko {

namespace {

using namespace std::chrono_literals;

constexpr auto kRedrawInterval = 100ms;
constexpr int kBarWidth = 10;
constexpr int kBarBlock = 3;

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

// The window takes one command a line: a name's line breaks become blanks.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

// A block going to and fro in a bar, one step a frame.
std::string MovingBar(int frame) {
  const int span = kBarWidth - kBarBlock;
  int at = frame % (2 * span);
  if (at > span) at = 2 * span - at;
  std::string bar(kBarWidth, ' ');
  bar.replace(static_cast<size_t>(at), kBarBlock, kBarBlock, '=');
  return "[" + bar + "]";
}

}  // namespace

/// What the thread that waits for the window shares with the display: it
/// may outlive it.
struct ProgressDisplay::Watch {
  std::function<void()> stop;
  std::atomic<bool> over{false};  ///< the run has finished: the window's end means nothing
  std::mutex mutex;
  std::condition_variable stopped;
  bool stopping = false;  ///< the stop has begun, on one thread
  bool returned = false;  ///< the stop came back (it ends the process, but for tests)

  std::mutex pipe_mutex;
  int pipe_read = -1;  ///< the window's end of its pipe, kept open to see what it has taken
  uint64_t fed = 0;    ///< the bytes written into the pipe

  ~Watch() {
    if (pipe_read >= 0) ::close(pipe_read);
  }

  /// Writes |bytes| to the window through |fd|, counting what went in.
  ssize_t Feed(int fd, const std::string& bytes) {
    std::lock_guard lock(pipe_mutex);
    ssize_t n = WriteWithoutSigpipe(fd, bytes);
    if (n > 0) fed += static_cast<uint64_t>(n);
    return n;
  }

  /// zenity ends with 1 when the user presses Cancel or closes the window,
  /// and also when it cannot open the window at all (a display that is set
  /// but cannot be reached).  Only a window that started can have been
  /// cancelled: one that has taken some of what it was fed, which zenity
  /// reads as soon as its window is up.
  bool Cancelled(const siginfo_t& info) {
    if (info.si_code != CLD_EXITED || info.si_status != 1) return false;
    std::lock_guard lock(pipe_mutex);
    int unread = 0;
    if (pipe_read < 0 || ::ioctl(pipe_read, FIONREAD, &unread) != 0) return true;
    return fed > static_cast<uint64_t>(unread);
  }

  void Stop() {
    if (over.load() || !stop) return;
    std::unique_lock lock(mutex);
    // The first to notice stops the run; another waits for that, so that
    // neither goes on with it.
    if (stopping) {
      stopped.wait(lock, [this] { return returned; });
      return;
    }
    stopping = true;
    lock.unlock();
    stop();
    lock.lock();
    returned = true;
    stopped.notify_all();
  }
};

ProgressDisplay::ProgressDisplay(ProgressPlace place, ProgressLabels labels, std::string title, std::string zenity,
                                 Clock::duration quiet, int terminal_fd)
    : place_(place),
      labels_(std::move(labels)),
      title_(std::move(title)),
      zenity_(std::move(zenity)),
      quiet_(quiet),
      terminal_fd_(terminal_fd),
      watch_(std::make_shared<Watch>()) {
  if (place_ == ProgressPlace::Window && zenity_.empty()) place_ = ProgressPlace::None;
}

ProgressDisplay::~ProgressDisplay() {
  std::unique_lock lock(mutex_);
  StopTicker(lock);
  CloseWindow();
}

void ProgressDisplay::OnCancel(std::function<void()> stop) {
  std::lock_guard lock(mutex_);
  watch_->stop = std::move(stop);
}

void ProgressDisplay::Start(std::string name, uint64_t total, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  phase_ = Phase::Reading;
  name_ = std::move(name);
  total_ = total;
  done_ = 0;
  if (!ever_started_) start_ = now;
  started_ = ever_started_ = true;
  new_step_ = true;
}

void ProgressDisplay::SetFileOf(size_t index, size_t count) {
  std::lock_guard lock(mutex_);
  file_index_ = index;
  file_count_ = count;
}

void ProgressDisplay::AllowWindow(bool allowed) {
  std::lock_guard lock(mutex_);
  window_allowed_ = allowed;
}

int ProgressDisplay::Percent() const {
  // 100 only at the end: the window closes itself at 100.
  if (phase_ == Phase::Saving) return std::min(save_percent_, 99);
  if (total_ == 0) return 99;
  return static_cast<int>(std::min<uint64_t>(done_ * 100 / total_, 99));
}

std::string ProgressDisplay::Text() const {
  const std::string& label = phase_ == Phase::Reading ? labels_.reading : labels_.saving;
  // Texts here are appended piece by piece: GCC 12 warns (-Wrestrict,
  // wrongly) about a literal added to a temporary string.
  std::string text;
  if (file_count_ > 1) text.append("(").append(std::to_string(file_index_)).append("/").append(std::to_string(file_count_)).append(") ");
  text.append(label).append(" ").append(name_);
  if (phase_ == Phase::Reading || save_percent_ >= 0) text.append(" ").append(std::to_string(Percent())).append("%");
  return text;
}

void ProgressDisplay::Advance(uint64_t bytes, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  done_ += bytes;
  CheckCancel();
  Show(now, false);
}

void ProgressDisplay::Rewind() {
  std::lock_guard lock(mutex_);
  done_ = 0;
}

void ProgressDisplay::Saving(std::string name, int percent, Clock::time_point now) {
  std::unique_lock lock(mutex_);
  CheckCancel();
  bool new_step = phase_ != Phase::Saving || name != name_ || (percent < 0) != (save_percent_ < 0);
  phase_ = Phase::Saving;
  name_ = std::move(name);
  save_percent_ = percent;
  if (percent < 0 && place_ == ProgressPlace::Terminal) {
    StartTicker();
  } else {
    StopTicker(lock);
  }
  Show(now, new_step);
}

void ProgressDisplay::Show(Clock::time_point now, bool at_once) {
  if (place_ == ProgressPlace::None || !started_ || now - start_ < quiet_) return;
  if (new_step_) at_once = true;
  if (!at_once && !shown_.empty() && now - last_shown_ < kRedrawInterval) return;
  if (place_ == ProgressPlace::Terminal) {
    DrawLine();
  } else if (window_fd_ >= 0 || OpenWindow()) {
    FeedWindow();
  }
  new_step_ = false;
  last_shown_ = now;
}

void ProgressDisplay::DrawLine() {
  std::string text = Text();
  if (phase_ == Phase::Saving && save_percent_ < 0) text.append(" ").append(MovingBar(frame_));
  if (text == shown_) return;
  // Drawn from the line's start, and whatever a longer line left is erased after it.
  std::string line = "\r";
  line.append(text).append("\x1b[K");
  if (WriteWithoutSigpipe(terminal_fd_, line) != static_cast<ssize_t>(line.size())) {
    // A terminal that takes no more gets no more progress.
    place_ = ProgressPlace::None;
    return;
  }
  shown_ = std::move(text);
  line_drawn_ = true;
}

void ProgressDisplay::Clear() {
  std::unique_lock lock(mutex_);
  StopTicker(lock);
  if (!line_drawn_) return;
  WriteWithoutSigpipe(terminal_fd_, kEraseLine);
  line_drawn_ = false;
  shown_.clear();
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
  // Nothing else of the run goes to the window.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  std::vector<std::string> argv = {zenity_, "--progress", "--auto-close", "--title=" + title_,
                                   "--text=" + EscapeMarkup(Text())};
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  {
    std::lock_guard pipe_lock(watch_->pipe_mutex);
    watch_->pipe_read = fds[0];
  }
  window_pid_ = pid;
  // Cancel shows as the window's end while the run is blocked in a save.
  std::thread([watch = watch_, pid] {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
      if (errno != EINTR) return;
    }
    if (watch->Cancelled(info)) watch->Stop();
  }).detach();
  // The run never waits for the window: an update it cannot take now is dropped.
  if (::fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0) {
    ::close(fds[1]);
    return false;
  }
  window_fd_ = fds[1];
  window_gone_ = false;
  return true;
}

void ProgressDisplay::FeedWindow() {
  if (window_fd_ < 0) return;
  std::string text = Text();
  if (text == shown_) return;
  std::string feed = "#";
  feed.append(OneLine(text)).append("\n");
  bool pulse = phase_ == Phase::Saving && save_percent_ < 0;
  if (pulse && !window_pulsing_) feed += "pulsate:true\n";
  if (!pulse && window_pulsing_) feed += "pulsate:false\n";
  if (!pulse) feed.append(std::to_string(Percent())).append("\n");
  // Short writes to a pipe are whole or not at all: a line is never cut.
  ssize_t n = watch_->Feed(window_fd_, feed);
  if (n >= 0) {
    shown_ = std::move(text);
    window_pulsing_ = pulse;
  } else if (errno != EAGAIN && errno != EINTR) {
    // The window has gone: closed by the user (which stops the run), or
    // zenity failed; without it the run goes on.
    CheckCancel();
    CloseWindow();
    window_gone_ = true;
  }
}

void ProgressDisplay::CloseWindow() {
  if (window_fd_ >= 0) ::close(window_fd_);
  window_fd_ = -1;
}

void ProgressDisplay::CheckCancel() {
  if (window_pid_ <= 0) return;
  siginfo_t info{};
  // Looked at, not reaped: the waiting thread may look too.
  if (::waitid(P_PID, static_cast<id_t>(window_pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return;
  if (info.si_pid != window_pid_) return;
  if (watch_->Cancelled(info)) {
    watch_->Stop();
    return;
  }
  // Gone without the user's Cancel (it never opened, or it failed): the run
  // goes on without a window.
  window_pid_ = -1;
  CloseWindow();
  window_gone_ = true;
}

void ProgressDisplay::StartTicker() {
  if (ticker_.joinable()) return;
  bar_moving_ = true;
  ticker_stop_ = false;
  ticker_ = std::thread([this] { Tick(); });
}

void ProgressDisplay::StopTicker(std::unique_lock<std::mutex>& lock) {
  bar_moving_ = false;
  if (!ticker_.joinable()) return;
  ticker_stop_ = true;
  ticker_wake_.notify_all();
  std::thread ticker = std::move(ticker_);
  lock.unlock();
  ticker.join();
  lock.lock();
}

void ProgressDisplay::Tick() {
  std::unique_lock lock(mutex_);
  while (!ticker_wake_.wait_for(lock, kRedrawInterval, [this] { return ticker_stop_; })) DrawNextFrame();
}

void ProgressDisplay::NextFrame() {
  std::lock_guard lock(mutex_);
  DrawNextFrame();
}

void ProgressDisplay::DrawNextFrame() {
  if (!bar_moving_) return;
  ++frame_;
  Show(Clock::now(), true);
}

void ProgressDisplay::EndFile() {
  std::unique_lock lock(mutex_);
  StopTicker(lock);
  if (place_ == ProgressPlace::Terminal && line_drawn_) {
    WriteWithoutSigpipe(terminal_fd_, kEraseLine);
    line_drawn_ = false;
    shown_.clear();
  }
  started_ = false;
}

void ProgressDisplay::Finish() {
  std::unique_lock lock(mutex_);
  if (!ever_started_) return;
  StopTicker(lock);
  watch_->over = true;
  if (place_ == ProgressPlace::Terminal && line_drawn_) {
    WriteWithoutSigpipe(terminal_fd_, kEraseLine);
    line_drawn_ = false;
    shown_.clear();
  }
  started_ = false;
  if (window_fd_ >= 0) {
    std::string end = (window_pulsing_ ? "pulsate:false\n" : "") + std::string("100\n");
    watch_->Feed(window_fd_, end);
    CloseWindow();
  }
}

}  // namespace tabelko
