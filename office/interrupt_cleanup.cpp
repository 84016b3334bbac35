/*
 * Keeps a fixed table of paths and unlinks them when a termination signal arrives. Registering a
 * path installs the handlers on first use, claims a slot, copies the path in and only then
 * publishes it. The handler reads the same table without locks, then lets the signal end the
 * process.
 */
#include "office/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace tabelko::office {

namespace {

constexpr int kSlots = 16;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Slot {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};

Slot slots[kSlots];
// Reserves a slot while its path is still being copied; used is set only after the copy, and it
// alone is what the handler checks.
std::atomic<bool> claimed[kSlots];

void RemoveWatched() {
  for (Slot& slot : slots) {
    if (slot.used.load(std::memory_order_acquire)) ::unlink(slot.path);
  }
}

// Only async-signal-safe calls: unlink, sigaction, raise.
extern "C" void RemoveAndEnd(int signal_number) {
  RemoveWatched();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  // The signal is blocked while its own handler runs, so this one stays pending and takes the
  // default action on return.
  raise(signal_number);
}

void InstallOnce() {
  static const bool installed = [] {
    for (int signal_number : kSignals) {
      struct sigaction old {};
      sigaction(signal_number, nullptr, &old);
      // A signal the caller chose to ignore (nohup) stays ignored.
      if (old.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = RemoveAndEnd;
      sigemptyset(&action.sa_mask);
      for (int other : kSignals) sigaddset(&action.sa_mask, other);
      sigaction(signal_number, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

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
  // Unpublished before the claim is dropped, or this store could switch off the next claimant's
  // path.
  slots[slot].used.store(false, std::memory_order_release);
  claimed[slot].store(false);
}

}  // namespace tabelko::office
