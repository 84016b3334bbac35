#include "files/interrupt_cleanup.h"
#include "files/posix/signals_held.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace tabelko {

namespace {

constexpr int kSlots = 16;

struct Slot {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};

Slot slots[kSlots];
std::atomic<bool> claimed[kSlots];
struct sigaction previous[NSIG];

// The signals whose default action ends the process, SIGKILL aside: those
// that a terminal, a desktop or another program sends, and those that a
// fault raises.
bool EndsTheProcess(int signal_number) {
  switch (signal_number) {
    case SIGHUP: case SIGINT: case SIGQUIT: case SIGILL: case SIGTRAP: case SIGABRT: case SIGBUS:
    case SIGFPE: case SIGUSR1: case SIGSEGV: case SIGUSR2: case SIGPIPE: case SIGALRM: case SIGTERM:
    case SIGSTKFLT: case SIGXCPU: case SIGXFSZ: case SIGVTALRM: case SIGPROF: case SIGIO: case SIGPWR:
    case SIGSYS:
      return true;
  }
  return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
}

void RemoveWatched() {
  for (Slot& slot : slots) {
    if (slot.used.load(std::memory_order_acquire)) ::unlink(slot.path);
  }
}

// Only async-signal-safe calls: unlink, sigaction, raise.
extern "C" void RemoveAndEnd(int signal_number, siginfo_t* info, void*) {
  RemoveWatched();
  // What was there before (the default, or a sanitizer's report) takes over.
  sigaction(signal_number, &previous[signal_number], nullptr);
  // A fault comes back by itself when the instruction runs again; any other
  // signal is sent once more, to be delivered when this handler returns.
  bool fault = info && info->si_code > 0 &&
               (signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGILL ||
                signal_number == SIGFPE || signal_number == SIGTRAP);
  if (!fault) raise(signal_number);
}

sigset_t EndingSignals() {
  sigset_t all;
  sigemptyset(&all);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (EndsTheProcess(signal_number)) sigaddset(&all, signal_number);
  }
  return all;
}

void InstallOnce() {
  static const bool installed = [] {
    sigset_t all = EndingSignals();
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (!EndsTheProcess(signal_number)) continue;
      if (sigaction(signal_number, nullptr, &previous[signal_number]) != 0) continue;
      // A signal the caller chose to ignore (nohup) stays ignored.
      if (!(previous[signal_number].sa_flags & SA_SIGINFO) && previous[signal_number].sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_sigaction = RemoveAndEnd;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      action.sa_mask = all;
      sigaction(signal_number, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t all = EndingSignals();
  // Faults are not held back: one raised now would end the process anyway.
  for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP}) sigdelset(&all, fault);
  pthread_sigmask(SIG_BLOCK, &all, &before_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

int RemoveOnInterrupt(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  InstallOnce();
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!claimed[i].compare_exchange_strong(expected, true)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].used.store(true, std::memory_order_release);
    return i;
  }
  return -1;
}

void RemoveWatchedNames() { RemoveWatched(); }

void Forget(int slot) {
  if (slot < 0) return;
  slots[slot].used.store(false, std::memory_order_release);
  claimed[slot].store(false);
}

}  // namespace tabelko
