/*
 * Probes the standard streams and the desktop once into a Session, from which the three choosers
 * answer without asking the system again.
 */
#include "hosts/posix/session.h"

#include <unistd.h>

#include "hosts/posix/posix_platform.h"

namespace tabelko {

Session CurrentSession() {
  Session session;
  session.input_terminal = ::isatty(STDIN_FILENO);
  session.output_terminal = ::isatty(STDOUT_FILENO);
  session.error_terminal = ::isatty(STDERR_FILENO);
  session.graphical = HasGraphicalSession();
  // With a terminal present the search is skipped, so an empty zenity can also mean that none was
  // looked for.
  if (session.graphical && !session.from_terminal()) session.zenity = FindOnPath("zenity");
  return session;
}

namespace {

bool DialogsAvailable(const Session& session) {
  return !session.from_terminal() && session.graphical && !session.zenity.empty();
}

}  // namespace

MessagePlace MessagePlaceFor(const Session& session) {
  return DialogsAvailable(session) ? MessagePlace::Dialog : MessagePlace::StandardError;
}

QuestionPlace QuestionPlaceFor(const Session& session) {
  if (session.input_terminal) return QuestionPlace::Terminal;
  return DialogsAvailable(session) ? QuestionPlace::Dialog : QuestionPlace::Nowhere;
}

ProgressPlace ProgressPlaceFor(const Session& session) {
  // With standard error in a log but output on a terminal, DialogsAvailable is false too, so the
  // result is None.
  if (session.error_terminal) return ProgressPlace::Terminal;
  return DialogsAvailable(session) ? ProgressPlace::Window : ProgressPlace::None;
}

}  // namespace tabelko
