// Whole-program runs of spreadsheet and document sections: what reaches the
// message and error boxes, the exit status, and the release at the end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "writers/writer_test_support.h"

namespace tabelko {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Both bases have a member named Run, so without the using-declaration a call to Run would be
// ambiguous. No application is registered by default: a test that wants Excel or Word to start
// must call Register before Run.
class OfficeRunTest : public ::testing::Test, public ProgramRun {
 protected:
  using ProgramRun::Run;  // not the test's own
  void Register(const char* prog_id) { Serve(os, server, prog_id); }
  RecordingServer server;
};

struct BoxCase {
  const char* name;
  ScriptedFailure failure;
  const char* box;
};

// The failure is scripted on a call inside a data line, after a successful start, so it must end
// the run instead of becoming a start-failure message.
class OfficeErrorBoxTest : public OfficeRunTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(OfficeErrorBoxTest, CallFailureEndsTheRunWithItsText) {
  Register("excel.application");
  server.Fail({"Value", 2}, GetParam().failure);  // the first field, after the title
  EXPECT_EQ(Run(Crlf({"[EXCEL]", "DATA_SHOW=0", "[DATA]", "a,b", "c"})), 1);
  EXPECT_THAT(os.error_boxes, ElementsAre(GetParam().box));
  EXPECT_THAT(os.messages, IsEmpty());
  // No later field or line and no finishing step: Excel stays hidden.
  for (const std::string& line : server.Lines()) {
    EXPECT_EQ(line.find("str:\"b\""), std::string::npos);
    EXPECT_EQ(line.find("str:\"c\""), std::string::npos);
    // This check depends on DATA_SHOW=0 in the input; with a shown application the same call would
    // be expected from the start sequence.
    EXPECT_EQ(line.find("Visible put bool:true"), std::string::npos);
  }
}

// Each kind of failure gives its own class name and address in the box. A missing member is
// reported by its name, an exception by its description, and a failure without a description by
// its code in eight hex digits. A full stop is added unless the text already ends in one: "Cell is
// locked.\r\n" loses its line break and keeps one stop, while the Japanese "。" does not count and
// gets a "." after it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OfficeErrorBoxTest,
    ::testing::Values(
        BoxCase{"Unknown", UnknownMember(),
                "EOleErrorがモジュール Tabelko.exe の 00401200 で発生しました。\n"
                "メソッド 'Value' はオートメーション オブジェクトでサポートしていません."},
        BoxCase{"Described", ExceptionWith(u"セルは保護されています。"),
                "EOleExceptionがモジュール Tabelko.exe の 00401300 で発生しました。\nセルは保護されています。."},
        BoxCase{"DescribedWithStop", ExceptionWith(u"Cell is locked.\r\n"),
                "EOleExceptionがモジュール Tabelko.exe の 00401300 で発生しました。\nCell is locked."},
        BoxCase{"Undescribed", ExceptionWithoutDescription(0x800A03EC),
                "EOleExceptionがモジュール Tabelko.exe の 00401300 で発生しました。\nOLE エラー 800A03EC."},
        BoxCase{"Code", FailingCode(0x80010108),
                "EOleSysErrorがモジュール Tabelko.exe の 00401400 で発生しました。\nOLE エラー 80010108."}),
    [](const auto& info) { return info.param.name; });

struct CannotStart {
  const char* name;
  std::string input;
  const char* message;
};

// No test here calls Register, so creating the object fails at the block start. That failure gives
// a message and lets the run go on; the error box comes later, from the call a field makes on the
// empty handle.
class CannotStartTest : public OfficeRunTest, public ::testing::WithParamInterface<CannotStart> {};

// Lines without fields pass; the first field needs the object that never came.
TEST_P(CannotStartTest, EndsTheRunAtTheFirstField) {
  EXPECT_EQ(Run(GetParam().input), 1);
  EXPECT_THAT(os.messages, ElementsAre(GetParam().message));
  EXPECT_THAT(os.error_boxes,
              ElementsAre("EVariantErrorがモジュール Tabelko.exe の 00401100 で発生しました。\n"
                          "バリアントはオートメーション オブジェクトを参照していません."));
}

INSTANTIATE_TEST_SUITE_P(Writers, CannotStartTest,
                         ::testing::Values(CannotStart{"Excel", Crlf({"[EXCEL]", "[DATA]", " ", "a"}),
                                                       "Excelが起動できません"},
                                           CannotStart{"Word", Crlf({"[WORD]", "[DATA]", "", "\t", "a,b"}),
                                                       "Wordが起動できません"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(OfficeRunTest, StartFailuresWithoutFieldsLetTheRunFinish) {
  Register("word.application");
  // Fails the first Documents call, after App#1 was created, so the next block has to repeat the
  // whole start and gets App#2.
  server.Fail({"Documents", 1}, ExceptionWith(u"busy"));
  // Word fails once and starts at the next block; Excel never starts.
  EXPECT_EQ(Run(Crlf({"[WORD]", "[DATA]", " ", "[DATA]", "x", "[EXCEL]", "[DATA]", "[DATA]"})), 0);
  // One message per failed start: one for Word's first block, then one for each of Excel's two
  // blocks.
  EXPECT_THAT(os.messages, ElementsAre("Wordが起動できません", "Excelが起動できません", "Excelが起動できません"));
  EXPECT_THAT(os.error_boxes, IsEmpty());
  const std::vector<std::string>& lines = server.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "create \"word.application\" -> App#2"), 1);
  // The document made at the second attempt holds one block, converted at the end.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find(".ConvertToTable call") != std::string::npos; }),
            1);
}

// Table, document and application go in that order, then sheet, workbook and application. Numbers
// count per member name over the shared server, so Add#1 is Word's document and Add#2 is Excel's
// workbook.
TEST_F(OfficeRunTest, HandlesAreReleasedInTheirOrderAtTheEnd) {
  Register("excel.application");
  Register("word.application");
  server.LogReleases(true);
  EXPECT_EQ(Run(Crlf({"[WORD]", "[DATA]", "a", "[EXCEL]", "[DATA]", "b"})), 0);
  const std::vector<std::string>& lines = server.Lines();
  // Must stop the test here, because end() - 6 on a shorter log would point before its beginning.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_THAT(std::vector<std::string>(lines.end() - 6, lines.end()),
              ElementsAre("release ConvertToTable#1", "release Add#1", "release App#1", "release WorkSheets#1",
                          "release Add#2", "release App#2"));
  EXPECT_EQ(os.log.back(), "shutdown");
}

}  // namespace
}  // namespace tabelko
