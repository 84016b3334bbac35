// Excel or Word that cannot start, at each step of its start sequence: the
// message once, nothing written, and a later line as far as the object
// obtained before the failure allows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/error.h"
#include "writers/writer_test_support.h"
#include "writers/writers.h"

namespace tabelko {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;

// What the table needs of one writer.
struct Writer {
  const char* name;
  const char* prog_id;
  /// How its steps fail here; the two writers take the two kinds.
  ScriptedFailure failure;
  /// A block start as the driver makes it.
  void (*begin)(RunState& run);
  void (*write)(RunState& run, std::string_view line);
  bool RunState::*started;
  /// What writes a line's text, and how the line "x" arrives.
  const char* writes;
  const char* x_sent;
  /// Checks what else must be as it was after a failed start.
  void (*untouched)(WriterRun& w);
  /// The writer's end, when it guards against a start that failed.
  void (*finish)(RunState& run);
};

const Writer kExcel{
    "Excel", "Excel.Application", ExceptionWith(u"refused"),
    [](RunState& run) {
      run.ExcelRow = 2;
      BeginExcelBlock(run, run.ExcelRow);
      run.HeaderPending = true;
    },
    [](RunState& run, std::string_view line) { WriteExcelRow(run, line, ++run.ExcelRow); },
    &RunState::ExcelStarted, "Value put", "Cells#1.Value put str:\"x\"", [](WriterRun&) {}, nullptr};

const Writer kWord{
    "Word", "WORD.APPLICATION", FailingCode(0x80004005),
    [](RunState& run) {
      run.WordTableStart = 7;
      BeginWordBlock(run);
    },
    [](RunState& run, std::string_view line) { WriteWordRow(run, line); },
    &RunState::WordStarted, "Text put", ".Text put str:\"x\\r\\n\"",
    [](WriterRun& w) {
      EXPECT_EQ(w.run.WordTableStart, 7);
      EXPECT_THAT(LinesWith(w.server, "End call"), IsEmpty());
    },
    &FinishWord};

struct StartFailure {
  const Writer* writer;
  const char* step;  ///< the call that fails, or "create"
  bool object_obtained;  ///< the sheet or document came before the failure
};

void PrintTo(const StartFailure& c, std::ostream* out) { *out << c.writer->name << " " << c.step; }

class StartFailureTest : public ::testing::TestWithParam<StartFailure> {};

TEST_P(StartFailureTest, MessageOnceNothingWrittenAndLinesAsTheObjectAllows) {
  const Writer& writer = *GetParam().writer;
  WriterRun w;
  if (std::string(GetParam().step) == "create") {
    w.server.FailCreate(writer.prog_id);
  } else {
    w.server.Fail({GetParam().step, 1}, writer.failure);
  }
  writer.begin(w.run);
  EXPECT_THAT(w.os.messages, ElementsAre(std::string(writer.name) + "が起動できません"));
  EXPECT_FALSE(w.run.*writer.started);
  EXPECT_THAT(LinesWith(w.server, writer.writes), IsEmpty());
  writer.untouched(w);

  // A line without fields makes no call and cannot fail.
  writer.write(w.run, " ");
  if (GetParam().object_obtained) {
    w.server.ClearLog();
    writer.write(w.run, "x");
    EXPECT_THAT(LinesWith(w.server, writer.writes), ElementsAre(EndsWith(writer.x_sent)));
  } else {
    try {
      writer.write(w.run, "x");
      ADD_FAILURE() << "a line with fields needs the object";
    } catch (const AppError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::NoObject);
      EXPECT_EQ(e.message(), "バリアントはオートメーション オブジェクトを参照していません");
    }
  }
  if (writer.finish) {
    // Not started: the end makes no call.
    w.server.ClearLog();
    writer.finish(w.run);
    EXPECT_EQ(w.Transcript(), "");
  }
  EXPECT_EQ(w.os.messages.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StartFailureTest,
    ::testing::Values(StartFailure{&kExcel, "create", false}, StartFailure{&kExcel, "App#1.Visible", false},
                      StartFailure{&kExcel, "WorkBooks", false}, StartFailure{&kExcel, "Add", false},
                      StartFailure{&kExcel, "WorkSheets", false}, StartFailure{&kExcel, "Activate", true},
                      StartFailure{&kWord, "create", false}, StartFailure{&kWord, "App#1.Visible", false},
                      StartFailure{&kWord, "Documents", false}, StartFailure{&kWord, "Add", false},
                      StartFailure{&kWord, "Add#1.Range", true}, StartFailure{&kWord, "Font", true},
                      StartFailure{&kWord, "Size", true}, StartFailure{&kWord, "PageSetup", true},
                      StartFailure{&kWord, "Orientation", true}),
    [](const auto& info) {
      std::string step = info.param.step;
      return std::string(info.param.writer->name) + step.substr(step.find('.') + 1);
    });

}  // namespace
}  // namespace tabelko
