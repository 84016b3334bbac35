#include "hosts/posix/session.h"

#include <gtest/gtest.h>

namespace tabelko {
namespace {

// One rule for where the program speaks, whatever DISPLAY says on a terminal.
TEST(Session, WhereMessagesTheQuestionAndTheProgressGo) {
  using M = MessagePlace;
  using Q = QuestionPlace;
  using P = ProgressPlace;
  const struct {
    bool in, out, err, graphical;
    const char* zenity;
    M message;
    Q question;
    P progress;
  } cases[] = {
      // A terminal in a desktop session: no dialog at all.
      {true, true, true, true, "/usr/bin/zenity", M::StandardError, Q::Terminal, P::Terminal},
      // A pipe into the program on a terminal: nothing to answer the question with.
      {false, true, true, true, "/usr/bin/zenity", M::StandardError, Q::Nowhere, P::Terminal},
      // Standard error into a log, output on the terminal.
      {true, true, false, true, "/usr/bin/zenity", M::StandardError, Q::Terminal, P::None},
      // The file manager's menu: no terminal, a display.
      {false, false, false, true, "/usr/bin/zenity", M::Dialog, Q::Dialog, P::Window},
      // ... but no zenity.
      {false, false, false, true, "", M::StandardError, Q::Nowhere, P::None},
      // cron: neither.
      {false, false, false, false, "", M::StandardError, Q::Nowhere, P::None},
  };
  for (const auto& c : cases) {
    Session session{c.in, c.out, c.err, c.graphical, c.zenity};
    SCOPED_TRACE(testing::Message() << c.in << c.out << c.err << c.graphical << " zenity=" << c.zenity);
    EXPECT_EQ(MessagePlaceFor(session), c.message);
    EXPECT_EQ(QuestionPlaceFor(session), c.question);
    EXPECT_EQ(ProgressPlaceFor(session), c.progress);
  }
}

}  // namespace
}  // namespace tabelko
