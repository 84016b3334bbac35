// The ending signals held back while a hidden file is made and watched
// (interrupt_cleanup.h).  POSIX only.
#pragma once

#include <signal.h>

namespace tabelko {

/// Holds back, while it lives, the signals that RemoveOnInterrupt watches
/// for: a file made and then watched has no moment between the two in which
/// such a signal would leave it behind.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace tabelko
