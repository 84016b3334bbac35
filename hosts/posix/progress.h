// How far a long run has got, as the share of the input's bytes read: a line
// redrawn on the terminal, or a zenity progress window fed through a pipe.
// Nothing shows for a run that ends within half a second.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tabelko {

/// Where progress shows.  Chosen once, at the start of the run.
enum class ProgressPlace { None, Terminal, Window };

/// Terminal when standard error is a terminal; else Window when the run was
/// not started from a terminal and a graphical session is present; else None.
ProgressPlace ChooseProgressPlace();

class ProgressDisplay {
 public:
  using Clock = std::chrono::steady_clock;

  /// |label| is the text before the file name, |title| the window's title
  /// (in the locale's bytes on the terminal, UTF-8 for the window); |zenity|
  /// is the program that shows the window, empty for none; the line goes to
  /// |terminal_fd|.
  ProgressDisplay(ProgressPlace place, std::string label, std::string title, std::string zenity,
                  int terminal_fd = 2);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  /// The input |name| of |total| bytes is being read from |now| on.
  void Start(std::string name, uint64_t total, Clock::time_point now = Clock::now());
  /// Whether the window may open: only when the run's first section shows
  /// its application.  Until told, it does not open.
  void AllowWindow(bool allowed) { window_allowed_ = allowed; }
  /// |bytes| more of the input were read.  Reads the clock once a call.
  void Advance(uint64_t bytes, Clock::time_point now = Clock::now());
  /// The input is read again from its start (after deciding its encoding):
  /// the count follows the reading position.
  void Rewind() { done_ = 0; }
  /// The terminal line is taken away, so a message can be written; it comes
  /// back at the next redraw.
  void Clear();
  /// The run is over: the line is erased, the window told 100 and let go.
  void Finish();

 private:
  int Percent() const;
  void Show(Clock::time_point now);
  void DrawLine(int percent);
  bool OpenWindow();
  void FeedWindow(int percent);
  void CloseWindow();

  ProgressPlace place_;
  std::string label_, title_, zenity_;
  std::string name_;
  uint64_t total_ = 0, done_ = 0;
  bool started_ = false;
  Clock::time_point start_{}, last_shown_{};
  int shown_percent_ = -1;
  bool line_drawn_ = false;
  std::optional<bool> window_allowed_;
  int terminal_fd_;
  int window_fd_ = -1;  ///< the write end of the pipe to zenity; -1 when none
  bool window_gone_ = false;
  pid_t window_pid_ = -1;
};

}  // namespace tabelko
