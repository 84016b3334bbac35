// How far a long run has got: while the input is read, the share of its
// bytes read; then, for each file saved, its name with the share done where
// it can be known, else a moving bar.  A line redrawn on the terminal, or a
// zenity progress window fed through a pipe, whose Cancel stops the run.
// Nothing shows for a run that ends within the quiet time (half a second).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "hosts/posix/session.h"

namespace tabelko {

/// The texts before the file's name, in the bytes of where they show (the
/// locale's on the terminal, UTF-8 for the window).
struct ProgressLabels {
  std::string reading;
  std::string saving;
};

class ProgressDisplay {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kQuietTime = std::chrono::milliseconds(500);

  /// |title| is the window's title; |zenity| the program that shows the
  /// window, empty for none; the line goes to |terminal_fd|.  Nothing shows
  /// before |quiet| has passed since Start.
  ProgressDisplay(ProgressPlace place, ProgressLabels labels, std::string title, std::string zenity,
                  Clock::duration quiet = kQuietTime, int terminal_fd = 2);
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  /// The run converts the |index|-th (from 1) of |count| files: with more
  /// than one, the text starts with "(index/count)".
  void SetFileOf(size_t index, size_t count);
  /// The input |name| of |total| bytes is being read from |now| on.  The
  /// quiet time counts from the first file's start.
  void Start(std::string name, uint64_t total, Clock::time_point now = Clock::now());
  /// Whether the window may open: only when the run's first section shows
  /// its application.  Until told, it does not open.
  void AllowWindow(bool allowed);
  /// |bytes| more of the input were read.  Reads the clock once a call.
  void Advance(uint64_t bytes, Clock::time_point now = Clock::now());
  /// The input is read again from its start (after deciding its encoding):
  /// the count follows the reading position.
  void Rewind();
  /// The file |name| is being saved from now on, |percent| of it done, or -1
  /// when that cannot be known: the line then shows a bar that moves on its
  /// own, ten times a second, until the next call; the window pulsates.
  void Saving(std::string name, int percent, Clock::time_point now = Clock::now());
  /// The terminal line is taken away, so a message can be written; it comes
  /// back with the next Advance or Saving.
  void Clear();
  /// The moving bar's next frame, drawn now: what the bar's own thread does
  /// ten times a second while the bar moves.  Nothing while no bar moves.
  void NextFrame();
  /// One file of a selection is done and another follows: the line is
  /// erased; the window stays, and its Cancel still stops the rest.
  void EndFile();
  /// The run is over: the line is erased, the window told 100 and let go.
  void Finish();

  /// |stop| runs once when the user cancels the window or closes it, on
  /// whichever thread notices first; it must end the process.  Noticed at
  /// every Advance and Saving, and at once while a save runs.
  void OnCancel(std::function<void()> stop);

 private:
  struct Watch;
  enum class Phase { Reading, Saving };
  int Percent() const;
  std::string Text() const;
  void Show(Clock::time_point now, bool at_once);
  void DrawLine();
  bool OpenWindow();
  void FeedWindow();
  void CloseWindow();
  void CheckCancel();
  void StartTicker();
  void StopTicker(std::unique_lock<std::mutex>& lock);
  void Tick();
  void DrawNextFrame();

  mutable std::mutex mutex_;
  ProgressPlace place_;
  ProgressLabels labels_;
  std::string title_, zenity_;
  Clock::duration quiet_;
  Phase phase_ = Phase::Reading;
  std::string name_;
  uint64_t total_ = 0, done_ = 0;
  int save_percent_ = -1;
  bool started_ = false;
  bool ever_started_ = false;
  bool new_step_ = false;  ///< the next Show draws at once: a file's reading began
  size_t file_index_ = 1, file_count_ = 1;
  Clock::time_point start_{}, last_shown_{};
  std::string shown_;  ///< the text last shown; empty when none is
  bool line_drawn_ = false;
  std::optional<bool> window_allowed_;
  int terminal_fd_;
  int window_fd_ = -1;  ///< the write end of the pipe to zenity; -1 when none
  bool window_gone_ = false;
  bool window_pulsing_ = false;
  pid_t window_pid_ = -1;
  std::shared_ptr<Watch> watch_;  ///< shared with the thread that waits for the window
  std::thread ticker_;            ///< moves the bar while a save of unknown length runs
  bool bar_moving_ = false;       ///< from the ticker's start to its stop
  std::condition_variable ticker_wake_;
  bool ticker_stop_ = false;
  int frame_ = 0;
};

}  // namespace tabelko
