#include "hosts/posix/progress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/test_folder.h"

namespace tabelko {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressDisplay::Clock;

// A pipe standing in for the terminal.
class FakeTerminal {
 public:
  FakeTerminal() {
    EXPECT_EQ(::pipe2(fds_, O_NONBLOCK), 0);
  }
  ~FakeTerminal() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  std::string Take() {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
    return out;
  }

 private:
  int fds_[2];
};

std::string Line(int percent) { return "\r変換中 a.txt " + std::to_string(percent) + "%\x1b[K"; }

const ProgressLabels kLabels{"変換中", "保存中"};
constexpr auto kQuiet = ProgressDisplay::kQuietTime;

TEST(ProgressDisplayTest, TerminalLineAfterHalfASecondAtMostTenTimesASecondErasedAtTheEnd) {
  FakeTerminal terminal;
  ProgressDisplay progress(ProgressPlace::Terminal, kLabels, "", "", kQuiet, terminal.fd());
  const Clock::time_point t0{};
  progress.Start("a.txt", 1000, t0);
  progress.Advance(100, t0 + 400ms);
  EXPECT_EQ(terminal.Take(), "");  // a short run shows nothing
  progress.Advance(100, t0 + 600ms);
  EXPECT_EQ(terminal.Take(), Line(20));
  progress.Advance(100, t0 + 650ms);
  EXPECT_EQ(terminal.Take(), "");  // not within a tenth of a second of the last
  progress.Advance(100, t0 + 710ms);
  EXPECT_EQ(terminal.Take(), Line(40));
  progress.Clear();  // a message is about to be written
  EXPECT_EQ(terminal.Take(), "\r\x1b[K");
  progress.Advance(600, t0 + 720ms);
  // The whole input read: 99 until the run is over; the line comes back at once after a clear.
  EXPECT_EQ(terminal.Take(), Line(99));
  progress.Finish();
  EXPECT_EQ(terminal.Take(), "\r\x1b[K");
}

// Several files: each line says which of how many; the quiet time counts
// from the first file's start, and each file's line goes at its end.
TEST(ProgressDisplayTest, ASelectionSaysWhichFileOfHowMany) {
  FakeTerminal terminal;
  ProgressDisplay progress(ProgressPlace::Terminal, kLabels, "", "", kQuiet, terminal.fd());
  const Clock::time_point t0{};
  progress.SetFileOf(1, 2);
  progress.Start("a.txt", 1000, t0);
  progress.Advance(500, t0 + 400ms);
  EXPECT_EQ(terminal.Take(), "");
  progress.EndFile();
  EXPECT_EQ(terminal.Take(), "");
  progress.SetFileOf(2, 2);
  progress.Start("b.txt", 1000, t0 + 450ms);
  progress.Advance(300, t0 + 600ms);
  EXPECT_EQ(terminal.Take(), "\r(2/2) 変換中 b.txt 30%\x1b[K");
  progress.EndFile();
  EXPECT_EQ(terminal.Take(), "\r\x1b[K");
  progress.Finish();
  EXPECT_EQ(terminal.Take(), "");
}

// A file's reading is a new step: it shows at its first advance, however
// soon after the last file's saving line.
TEST(ProgressDisplayTest, TheNextFilesReadingShowsAtOnceAfterASave) {
  FakeTerminal terminal;
  ProgressDisplay progress(ProgressPlace::Terminal, kLabels, "", "", 0ms, terminal.fd());
  const Clock::time_point t0{};
  progress.SetFileOf(1, 2);
  progress.Start("a.txt", 1000, t0);
  progress.Advance(1000, t0 + 1ms);
  progress.Saving("a.xlsx", 50, t0 + 2ms);
  terminal.Take();
  progress.SetFileOf(2, 2);
  progress.Start("b.txt", 1000, t0 + 3ms);
  progress.Advance(300, t0 + 4ms);
  EXPECT_EQ(terminal.Take(), "\r(2/2) 変換中 b.txt 30%\x1b[K");
}

TEST(ProgressDisplayTest, ARewoundInputCountsFromItsStartAgain) {
  FakeTerminal terminal;
  ProgressDisplay progress(ProgressPlace::Terminal, kLabels, "", "", kQuiet, terminal.fd());
  const Clock::time_point t0{};
  progress.Start("a.txt", 1000, t0);
  progress.Advance(1000, t0 + 100ms);  // the whole input scanned, within the quiet time
  progress.Rewind();
  progress.Advance(300, t0 + 600ms);
  EXPECT_EQ(terminal.Take(), Line(30));
}

TEST(ProgressDisplayTest, ShortRunOrNoPlaceShowsNothing) {
  for (ProgressPlace place : {ProgressPlace::Terminal, ProgressPlace::None}) {
    FakeTerminal terminal;
    ProgressDisplay progress(place, kLabels, "", "", kQuiet, terminal.fd());
    const Clock::time_point t0{};
    progress.Start("a.txt", 1000, t0);
    progress.Advance(500, t0 + (place == ProgressPlace::None ? 5s : 100ms));
    progress.Advance(500, t0 + (place == ProgressPlace::None ? 6s : 300ms));
    progress.Finish();
    EXPECT_EQ(terminal.Take(), "");
  }
}

// After the input, each file saved: its percentage where known, else a bar
// that moves on its own until the next step.
TEST(ProgressDisplayTest, TerminalSavingShowsTheFileWithAPercentageOrAMovingBar) {
  FakeTerminal terminal;
  ProgressDisplay progress(ProgressPlace::Terminal, kLabels, "", "", kQuiet, terminal.fd());
  const Clock::time_point t0{};
  progress.Start("a.txt", 1000, t0);
  progress.Advance(1000, t0 + 600ms);
  EXPECT_EQ(terminal.Take(), Line(99));
  progress.Saving("a.xlsx", -1, t0 + 610ms);  // at once, though within a tenth of a second
  EXPECT_EQ(terminal.Take(), "\r保存中 a.xlsx [===       ]\x1b[K");
  // The next frame comes on its own, without a call.
  std::string moved;
  for (int i = 0; i < 100 && moved.find("[ ===      ]") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    moved += terminal.Take();
  }
  EXPECT_EQ(moved.substr(0, moved.find("]") + 1), "\r保存中 a.xlsx [ ===      ]");
  progress.Saving("a.docx", 40, t0 + 1s);
  EXPECT_EQ(terminal.Take(), "\r保存中 a.docx 40%\x1b[K");
  progress.NextFrame();
  EXPECT_EQ(terminal.Take(), "") << "the bar stops with a known percentage";
  progress.Saving("a.docx", 100, t0 + 2s);
  EXPECT_EQ(terminal.Take(), "\r保存中 a.docx 99%\x1b[K") << "100 only at the end";
  progress.Finish();
  EXPECT_EQ(terminal.Take(), "\r\x1b[K");
}

TEST(ProgressDisplayTest, AClearedBarStaysAwayUntilTheNextStep) {
  FakeTerminal terminal;
  ProgressDisplay progress(ProgressPlace::Terminal, kLabels, "", "", std::chrono::milliseconds(0), terminal.fd());
  const Clock::time_point t0 = Clock::now();
  progress.Start("a.txt", 10, t0);
  progress.Saving("a.xlsx", -1, t0);
  EXPECT_EQ(terminal.Take(), "\r保存中 a.xlsx [===       ]\x1b[K") << "no quiet time: at once";
  progress.Clear();  // a message is about to be written
  EXPECT_EQ(terminal.Take(), "\r\x1b[K");
  progress.NextFrame();
  EXPECT_EQ(terminal.Take(), "");
  progress.Finish();
  EXPECT_EQ(terminal.Take(), "");
}

// A stand-in zenity that writes its arguments and everything it reads into a folder.
class StandInZenity {
 public:
  explicit StandInZenity(const std::string& body) : dir_("tabelko-zenity"), folder_(dir_.path()) {
    program_ = folder_ + "/zenity";
    // It notes its process id first, so that a test can wait for its end.
    std::ofstream(program_) << "#!/bin/sh\n"
                            << "echo $$ > \"$(dirname \"$0\")/pid\"; touch \"$(dirname \"$0\")/pid.done\"\n"
                            << body << "\n";
    ::chmod(program_.c_str(), 0755);
  }
  const std::string& program() const { return program_; }
  /// The file |name| once the stand-in has finished writing it (marked by name.done).
  std::string Wait(const std::string& name) {
    for (int i = 0; i < 400 && ::access((folder_ + "/" + name + ".done").c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(50ms);
    }
    std::ifstream in(folder_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  /// Returns once the stand-in has ended.  Its end is looked at, not
  /// collected: the display looks at it too.
  void WaitUntilEnded() {
    const pid_t pid = std::stoi(Wait("pid"));
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0) {
      ASSERT_EQ(errno, EINTR) << "the stand-in is no child of this process";
    }
  }

 private:
  TestFolder dir_;
  std::string folder_, program_;
};

// Notes its arguments in args and what it reads in input.
constexpr char kRecordingZenity[] =
    "d=$(dirname \"$0\")\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args\"; touch \"$d/args.done\"\n"
    "cat > \"$d/input\"; touch \"$d/input.done\"";

TEST(ProgressDisplayTest, WindowGetsRisingPercentagesThenOneHundred) {
  StandInZenity zenity(kRecordingZenity);
  {
    ProgressDisplay progress(ProgressPlace::Window, kLabels, "Tabelko", zenity.program());
    progress.AllowWindow(true);
    const Clock::time_point t0{};
    progress.Start("a&b.txt", 1000, t0);
    for (int i = 1; i <= 10; ++i) progress.Advance(100, t0 + 500ms + i * 150ms);
    progress.Finish();
  }
  EXPECT_EQ(zenity.Wait("args"), "--progress\n--auto-close\n--title=Tabelko\n--text=変換中 a&amp;b.txt 10%\n");
  std::string expected;
  for (int percent : {10, 20, 30, 40, 50, 60, 70, 80, 90, 99}) {
    expected += "#変換中 a&b.txt " + std::to_string(percent) + "%\n" + std::to_string(percent) + "\n";
  }
  EXPECT_EQ(zenity.Wait("input"), expected + "100\n");
}

TEST(ProgressDisplayTest, WindowPulsatesWhileASaveOfUnknownLengthRuns) {
  StandInZenity zenity(kRecordingZenity);
  {
    ProgressDisplay progress(ProgressPlace::Window, kLabels, "Tabelko", zenity.program());
    progress.AllowWindow(true);
    const Clock::time_point t0{};
    progress.Start("a.txt", 100, t0);
    progress.Advance(100, t0 + 1s);
    progress.Saving("a.xlsx", -1, t0 + 1s);
    progress.Saving("a.docx", 0, t0 + 2s);
    progress.Saving("a.docx", 60, t0 + 3s);
    progress.Finish();
  }
  EXPECT_EQ(zenity.Wait("input"),
            "#変換中 a.txt 99%\n99\n"
            "#保存中 a.xlsx\npulsate:true\n"
            "#保存中 a.docx 0%\npulsate:false\n0\n"
            "#保存中 a.docx 60%\n60\n"
            "100\n");
}

// zenity ends with 1 for Cancel and for a closed window: the run is stopped
// once, by whoever notices first.  It ends with 1 too when it cannot open
// its window at all, having read nothing: that, and a window that ends
// otherwise, stops nothing.
TEST(ProgressDisplayTest, OnlyTheUsersCancelStopsTheRunOnce) {
  struct Case {
    const char* stand_in;
    int stops;
  } cases[] = {
      {"read -r line; exit 1", 1},  // a window that was up
      {"exit 0", 0},
      {"echo 'Gtk-WARNING **: cannot open display: :0' >&2; exit 1", 0},
  };
  for (const Case& c : cases) {
    StandInZenity zenity(c.stand_in);
    std::atomic<int> stops{0};
    ProgressDisplay progress(ProgressPlace::Window, kLabels, "Tabelko", zenity.program());
    progress.OnCancel([&] { ++stops; });
    progress.AllowWindow(true);
    const Clock::time_point t0{};
    progress.Start("a.txt", 100000, t0);
    progress.Advance(1, t0 + 1s);  // opens the window
    if (c.stops > 0) {
      for (int i = 0; i < 200 && stops == 0; ++i) std::this_thread::sleep_for(50ms);
    } else {
      zenity.WaitUntilEnded();
    }
    for (int i = 1; i <= 5; ++i) progress.Advance(900, t0 + 1s + i * 200ms);
    progress.Saving("a.xlsx", -1, t0 + 3s);
    progress.Finish();
    EXPECT_EQ(stops, c.stops) << c.stand_in;
  }
}

// Whether this process has a child process, running or ended.
bool HasAChild() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// The window is a child process, started within the call that opens it.
// Each case runs in a process of its own, which has no other child.
TEST(ProgressDisplayTest, NoWindowUnlessTheFirstSectionShowsItsApplication) {
  StandInZenity zenity("exit 0");
  struct Case {
    std::optional<bool> allowed;
    bool opens;
  } cases[] = {{std::nullopt, false}, {false, false}, {true, true}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          ProgressDisplay progress(ProgressPlace::Window, kLabels, "Tabelko", zenity.program());
          if (c.allowed) progress.AllowWindow(*c.allowed);
          const Clock::time_point t0{};
          progress.Start("a.txt", 1000, t0);
          progress.Advance(500, t0 + 1s);
          progress.Finish();
          ::_exit(HasAChild() ? 1 : 0);
        },
        ::testing::ExitedWithCode(c.opens ? 1 : 0), "")
        << "allowed: " << (c.allowed ? (*c.allowed ? "yes" : "no") : "not told");
  }
}

// A window that ended on its own, not by the user's Cancel: the run goes on
// as it would have without one.  It is not stopped, nothing shows on the
// terminal instead, and no write to the window raises SIGPIPE.
TEST(ProgressDisplayTest, AWindowThatIsGoneChangesNothing) {
  StandInZenity zenity("exit 0");
  FakeTerminal terminal;
  std::atomic<int> stops{0};
  // Held back on this thread, a SIGPIPE raised stays pending, to be seen.
  sigset_t pipe_signal, old_mask, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask), 0);
  {
    ProgressDisplay progress(ProgressPlace::Window, kLabels, "Tabelko", zenity.program(), kQuiet, terminal.fd());
    progress.OnCancel([&] { ++stops; });
    progress.AllowWindow(true);
    const Clock::time_point t0{};
    progress.Start("a.txt", 100000, t0);
    progress.Advance(1, t0 + 1s);  // opens the window
    zenity.WaitUntilEnded();
    for (int i = 1; i <= 100; ++i) progress.Advance(900, t0 + 1s + i * 200ms);
    progress.Saving("a.xlsx", -1, t0 + 30s);
    progress.Finish();
  }
  sigpending(&pending);
  const bool sigpipe = sigismember(&pending, SIGPIPE) == 1;
  const timespec no_wait{};
  while (sigtimedwait(&pipe_signal, nullptr, &no_wait) == SIGPIPE) {
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(terminal.Take(), "");
  EXPECT_FALSE(sigpipe);
}

}  // namespace
}  // namespace tabelko
