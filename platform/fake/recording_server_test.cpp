/*
 * Drives an in-memory automation server through the handle helpers and compares the log with the
 * full list of expected lines, so an extra or missing line fails a test as surely as a wrong one.
 * Rules for results and failures are set before the calls they steer, because a rule counts
 * matching calls only from the moment it is set. In the log, Call shows as "call", CallVoid as
 * "call0", Read as "get" and Write as "put". The last test puts one server in front of another and
 * compares both logs.
 */
#include "platform/fake/recording_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/fake/fake_platform.h"

namespace tabelko {
namespace {

using ::testing::ElementsAre;

// The framework builds a new fixture for each test, so object numbers start again at #1; |os|
// serves as the codec of the handles.
struct RecordingServerTest : ::testing::Test {
  FakePlatform os;
  RecordingServer server;
};

TEST_F(RecordingServerTest, LogsEveryArgumentKind) {
  AutoHandle app = server.CreateHandle("Excel.Application", &os);
  std::string text = "a\"b\\c";
  int32_t row = 7;
  // The two Ref arguments need named variables to refer to and are logged with "&" after the type;
  // the expected text is escaped twice, once by the transcript and once by the C++ literal.
  Call(app, "Mix", {AutoArg::Str("\t\r\n\x01"), AutoArg::StrRef(text), AutoArg::Int(-3), AutoArg::IntRef(row)});
  CallVoid(app, "Flags", {AutoArg::Small(-4166), AutoArg::Bool(true), AutoArg::Bool(false)});
  // A Value argument is logged by the type its Variant holds, so it reads just like Int or Str.
  Read(app, "Values", {AutoArg::Value(Variant::Int32(5)), AutoArg::Value(Variant::String(u"x"))});
  EXPECT_THAT(server.Lines(), ElementsAre("create \"Excel.Application\" -> App#1",
                                          "App#1.Mix call str:\"\\t\\r\\n\\x01\", str&:\"a\\\"b\\\\c\", i4:-3, i4&:7 -> Mix#1",
                                          "App#1.Flags call0 i2:-4166, bool:true, bool:false",
                                          "App#1.Values get i4:5, str:\"x\" -> Values#1"));
}

// With no rule set, a call such as Add yields an object named after the member, while End and
// Count yield integers. The second Range becomes Range#2 although both come from Add#1.
TEST_F(RecordingServerTest, NamesObjectsByMemberAndGivesDefaultResults) {
  AutoHandle app = server.CreateHandle("word.application", &os);
  AutoHandle doc = Call(Call(app, "Documents").ToObject(), "Add").ToObject();
  AutoHandle again = Call(doc, "Range").ToObject();
  EXPECT_EQ(Call(again, "End").ToInteger(), 1);
  EXPECT_EQ(Call(Call(doc, "Range").ToObject(), "Count").ToInteger(), 2);
  Write(doc, "Text", AutoArg::Str(""));
  CallVoid(doc, "Select");
  // The handle is dropped at once, but the creation still logs a line and takes the number App#2.
  server.CreateHandle("word.application", &os);
  EXPECT_EQ(server.Transcript(),
            "create \"word.application\" -> App#1\n"
            "App#1.Documents call -> Documents#1\n"
            "Documents#1.Add call -> Add#1\n"
            "Add#1.Range call -> Range#1\n"
            "Range#1.End call -> i4:1\n"
            "Add#1.Range call -> Range#2\n"
            "Range#2.Count call -> i4:2\n"
            "Add#1.Text put str:\"\"\n"
            "Add#1.Select call0\n"
            "create \"word.application\" -> App#2\n");
}

TEST_F(RecordingServerTest, ScriptedResultsByObjectAndByOccurrence) {
  AutoHandle app = server.CreateHandle("x", &os);
  server.SetResult({"App#1.Name"}, Variant::String(u"Excel"));
  // Only the second matching call gets 40: the three calls below return 1, 40 and 1. "END" counts
  // as a match, and the log keeps the caller's spelling.
  server.SetResult({"End", 2}, Variant::Int32(40));
  EXPECT_EQ(Read(app, "name").AsString(), u"Excel");
  EXPECT_EQ(Call(app, "End").ToInteger(), 1);
  EXPECT_EQ(Call(app, "END").ToInteger(), 40);
  EXPECT_EQ(Call(app, "End").ToInteger(), 1);
  EXPECT_THAT(server.Lines(), ElementsAre("create \"x\" -> App#1", "App#1.name get -> str:\"Excel\"",
                                          "App#1.End call -> i4:1", "App#1.END call -> i4:40", "App#1.End call -> i4:1"));
}

// An unknown member fails at the name lookup, before there is a call to log, so Quit leaves no
// line. A failing code comes from the call itself, so the second Add is logged, but without "->"
// and a result.
TEST_F(RecordingServerTest, RejectedCallsAreLoggedUnknownNamesAreNot) {
  AutoHandle app = server.CreateHandle("x", &os);
  server.Fail({"App#1.Quit"}, UnknownMember());
  server.Fail({"Add", 2}, FailingCode(0x80004005));
  EXPECT_THROW(CallVoid(app, "Quit"), AppError);
  Call(app, "Add");
  EXPECT_THROW(Call(app, "Add"), AppError);
  EXPECT_THAT(server.Lines(), ElementsAre("create \"x\" -> App#1", "App#1.Add call -> Add#1", "App#1.Add call"));
}

// Create reports an unknown ProgID by nullptr and CreateHandle by an exception; neither logs a
// "create" line.
TEST_F(RecordingServerTest, UnknownProgIdAndReleases) {
  server.FailCreate("EXCEL.application");
  EXPECT_EQ(server.Create("excel.Application"), nullptr);
  try {
    server.CreateHandle("excel.application", &os);
    // Reached only if CreateHandle returns without throwing.
    ADD_FAILURE();
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::OleSysError);
  }
  AutoHandle app = server.CreateHandle("word.application", &os);
  // Switched on after App#1 was made, yet the release of App#1 is logged too.
  server.LogReleases(true);
  Call(app, "Documents");  // the result is dropped at once
  // Lets go of the object before the log is read; at the end of the scope its release line would
  // come too late.
  app.Clear();
  EXPECT_THAT(server.Lines(), ElementsAre("create \"word.application\" -> App#1", "App#1.Documents call -> Documents#1",
                                          "release Documents#1", "release App#1"));
}

TEST_F(RecordingServerTest, ForwardsToARealServerAndLogsItsAnswers) {
  // A call before forwarding, so that this server's member ids differ from the real one's.
  Call(server.CreateHandle("x", &os), "Zeta");
  // Clearing removes the lines but not the numbering: the "x" object was App#1, so the next
  // application here is App#2.
  server.ClearLog();
  RecordingServer real;
  real.SetResult({"End"}, Variant::Int32(40));
  real.Fail({"Quit"}, ExceptionWith(u"no"));
  real.Fail({"Close"}, UnknownMember());
  // |real| is captured by reference, so it has to outlive every Create made through |server|.
  server.ForwardTo([&real](std::string_view prog_id) { return prog_id == "word" ? real.Create(prog_id) : nullptr; });

  EXPECT_EQ(server.Create("excel"), nullptr);
  AutoHandle app = server.CreateHandle("word", &os);
  AutoHandle doc = Call(app, "Documents").ToObject();
  EXPECT_EQ(Call(doc, "End").ToInteger(), 40);
  // A named argument is logged as "Separator=i4:1", and its name has to reach the real server as
  // well.
  Call(doc, "ConvertToTable", {AutoArg::Int(0), AutoArg::Int(1).Named("Separator")});
  CallVoid(doc, "Select");
  EXPECT_THROW(CallVoid(app, "Quit"), AppError);
  EXPECT_THROW(CallVoid(app, "Close"), AppError);
  const std::vector<std::string> calls = {"create \"word\" -> App#2",
                                          "App#2.Documents call -> Documents#1",
                                          "Documents#1.End call -> i4:40",
                                          "Documents#1.ConvertToTable call i4:0, Separator=i4:1 -> ConvertToTable#1",
                                          "Documents#1.Select call0",
                                          "App#2.Quit call0"};
  // Quit is rejected by the real server's exception and still logged; Close is unknown there and
  // leaves no line in either log.
  EXPECT_EQ(server.Lines(), calls);
  std::vector<std::string> real_calls = calls;
  real_calls[0] = "create \"word\" -> App#1";
  for (std::string& line : real_calls) {
    // The real server made only one application, so its lines say App#1. Replacing the first five
    // characters is enough, as only the "create" line, set above, has the name elsewhere.
    if (line.starts_with("App#2")) line.replace(0, 5, "App#1");
  }
  EXPECT_EQ(real.Lines(), real_calls);
}

}  // namespace
}  // namespace tabelko
