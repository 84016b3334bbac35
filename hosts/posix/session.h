// Where the program speaks: one rule for messages, the question and the
// progress.  Started from a terminal (any standard stream is one), it
// writes to standard error and asks on the terminal, whatever DISPLAY
// says; with no terminal it uses dialogs when a graphical session is
// there; with neither it writes to standard error and cannot ask.
#pragma once

#include <string>

namespace tabelko {

/// What the process was started with.
struct Session {
  bool input_terminal = false;   ///< standard input is a terminal
  bool output_terminal = false;  ///< standard output is a terminal
  bool error_terminal = false;   ///< standard error is a terminal
  bool graphical = false;        ///< DISPLAY or WAYLAND_DISPLAY is set
  std::string zenity;            ///< the dialog program found on PATH; empty for none

  bool from_terminal() const { return input_terminal || output_terminal || error_terminal; }
};

/// The session of this process, as it is now.
Session CurrentSession();

enum class MessagePlace { StandardError, Dialog };
enum class QuestionPlace { Terminal, Dialog, Nowhere };
/// Where progress shows (chosen once, at the start of the run).
enum class ProgressPlace { None, Terminal, Window };

/// Dialogs only without a terminal, in a graphical session with zenity.
MessagePlace MessagePlaceFor(const Session& session);
/// On the terminal when standard input is one, so the answer is typed there,
/// never taken from data on standard input; in a dialog as messages are.
QuestionPlace QuestionPlaceFor(const Session& session);
/// The line when standard error is a terminal; the window where messages
/// would be dialogs; else none.
ProgressPlace ProgressPlaceFor(const Session& session);

}  // namespace tabelko
