/*
 * Drives the Excel writer against a scripted automation server and compares the calls it logs, so
 * call order, argument passing and object lifetimes show up as plain text. Tests go through the
 * writer's table, as a run does, or call the block, row and finish functions directly when a fixed
 * row number is handier. The writer's state lives in the run: the sheet objects, the current row
 * and the pending header flag. A block must begin before rows are written, and the settings in
 * force at each call decide what it does. The numbers after # count the objects made per member
 * name.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/error.h"
#include "writers/writer_test_support.h"
#include "writers/writers.h"

namespace tabelko {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// Feeds one block to the spreadsheet writer's steps the way the driver
/// does: the block start, then one data line after another.
void ExcelBlock(RunState& run, std::initializer_list<std::string_view> lines) {
  // This advances ExcelRow by 2 and puts the title there; each line then takes the next row. From
  // 0, the title lands in row 2 and the first line in row 3. The next block continues from the
  // last row used.
  kExcelWriter.begin_block(run);
  // Marks the next line as the header. WriteExcelRow clears the flag at its end, so the lines
  // after the first are plain data.
  run.HeaderPending = true;
  for (std::string_view line : lines) kExcelWriter.write_line(run, line);
}

// The log of a successful start with DATA_SHOW on. The tests prepend it or clear it away, so a
// change in StartExcel's calls or their order has to be repeated here.
constexpr const char* kStart =
    "create \"excel.application\" -> App#1\n"
    "App#1.Visible put bool:true\n"
    "App#1.WorkBooks call -> WorkBooks#1\n"
    "WorkBooks#1.Add call -> Add#1\n"
    "Add#1.WorkSheets get i4:1 -> WorkSheets#1\n"
    "WorkSheets#1.Activate call0\n";

// Cells are counted from B1, so column 0 is sheet column A, where the title goes, and fields start
// in B. Each property write addresses its cell anew, hence a Range and Cells pair before every
// put. For "0123" the text format must precede the value: Excel would otherwise turn it into the
// number 123 on entry.
TEST(ExcelWriterTest, FirstBlockStartsExcelAndWritesTitleHeaderAndData) {
  WriterRun w;
  ExcelBlock(w.run, {"Item,0123", "Pear,5"});
  FinishExcel(w.run);

  EXPECT_EQ(w.Transcript(), std::string(kStart) +
                                "WorkSheets#1.Range get str:\"B1\" -> Range#1\n"
                                "Range#1.Cells get i4&:2, i4:0 -> Cells#1\n"
                                "Cells#1.Value put str&:\"data\"\n"
                                // The header line: colour, then value, field by field.
                                "WorkSheets#1.Range get str:\"B1\" -> Range#2\n"
                                "Range#2.Cells get i4&:3, i4:1 -> Cells#2\n"
                                "Cells#2.Interior call -> Interior#1\n"
                                "Interior#1.ColorIndex put i4&:40\n"
                                "WorkSheets#1.Range get str:\"B1\" -> Range#3\n"
                                "Range#3.Cells get i4&:3, i4:1 -> Cells#3\n"
                                "Cells#3.Value put str:\"Item\"\n"
                                "WorkSheets#1.Range get str:\"B1\" -> Range#4\n"
                                "Range#4.Cells get i4&:3, i4:2 -> Cells#4\n"
                                "Cells#4.Interior call -> Interior#2\n"
                                "Interior#2.ColorIndex put i4&:40\n"
                                "WorkSheets#1.Range get str:\"B1\" -> Range#5\n"
                                "Range#5.Cells get i4&:3, i4:2 -> Cells#5\n"
                                "Cells#5.NumberFormat put str:\"@\"\n"
                                "WorkSheets#1.Range get str:\"B1\" -> Range#6\n"
                                "Range#6.Cells get i4&:3, i4:2 -> Cells#6\n"
                                "Cells#6.Value put str:\"0123\"\n"
                                // A plain data line: values only.
                                "WorkSheets#1.Range get str:\"B1\" -> Range#7\n"
                                "Range#7.Cells get i4&:4, i4:1 -> Cells#7\n"
                                "Cells#7.Value put str:\"Pear\"\n"
                                "WorkSheets#1.Range get str:\"B1\" -> Range#8\n"
                                "Range#8.Cells get i4&:4, i4:2 -> Cells#8\n"
                                "Cells#8.Value put str:\"5\"\n");
  EXPECT_TRUE(w.run.ExcelStarted);
  EXPECT_FALSE(w.run.HeaderPending);
  EXPECT_THAT(w.os.messages, IsEmpty());
}

// The first block uses up Range#1 to #3: title, header colour, header value. ClearLog drops the
// lines but not the numbering, so the second block starts at Range#4, and the absence of a create
// line shows that the sheet is reused. Rows go on from 3, giving title row 5 and data row 6. With
// HEADER_SHOW off, the new colour 36 is never sent.
TEST(ExcelWriterTest, SecondBlockReusesTheSheetWithItsOwnSettings) {
  WriterRun w;
  w.run.SysDat.HEADER_COLOR = 6;
  ExcelBlock(w.run, {"a"});
  w.run.SysDat.TITLE_NAME = "Second";
  w.run.SysDat.HEADER_COLOR = 36;
  w.run.SysDat.HEADER_SHOW = false;
  w.server.ClearLog();
  ExcelBlock(w.run, {"b"});

  EXPECT_EQ(w.Transcript(),
            "WorkSheets#1.Range get str:\"B1\" -> Range#4\n"
            "Range#4.Cells get i4&:5, i4:0 -> Cells#4\n"
            "Cells#4.Value put str&:\"Second\"\n"
            "WorkSheets#1.Range get str:\"B1\" -> Range#5\n"
            "Range#5.Cells get i4&:6, i4:1 -> Cells#5\n"
            "Cells#5.Value put str:\"b\"\n");
}

// Excel starts even with no title to write, because the rows that follow need the sheet. Only the
// title's cell write is left out.
TEST(ExcelWriterTest, BlockWithoutTitleLeavesTitleRowEmpty) {
  WriterRun w;
  w.run.SysDat.TITLE_SHOW = false;
  BeginExcelBlock(w.run, 2);
  EXPECT_EQ(w.Transcript(), kStart);
}

// One line of fields, the settings that choose its number formats, and the format writes expected
// from it.
struct FormatCase {
  const char* name;
  bool data_auto;
  StringList formats;
  const char* line;
  std::vector<std::string> expected;  // NumberFormat writes, in order
};

class ExcelNumberFormatTest : public ::testing::TestWithParam<FormatCase> {};

// The log is reduced to "cell format" pairs, so the value writes in between do not matter here.
TEST_P(ExcelNumberFormatTest, FormatsFollowDataAutoOrTheList) {
  const FormatCase& c = GetParam();
  WriterRun w;
  w.run.SysDat.HEADER_SHOW = false;
  w.run.SysDat.DATA_AUTO = c.data_auto;
  w.run.DataFormatList = c.formats;
  BeginExcelBlock(w.run, 2);
  w.server.ClearLog();
  WriteExcelRow(w.run, c.line, 3);

  std::vector<std::string> formats;
  const auto& lines = w.server.Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    // NumberFormatFor returns nullptr for a field without a format, and then no such line is
    // logged. Where there is one, CellAt has just logged its Cells call, so index i - 1 exists.
    if (lines[i].find(".NumberFormat put") == std::string::npos) continue;
    // The cell written is the one the line before addressed.
    std::string cells = lines[i - 1].substr(lines[i - 1].find("i4&:"));
    // Cuts the address down to its arguments: "i4&:3, i4:1 -> Cells#2" becomes "i4&:3, i4:1", and
    // the format text is added after a space.
    formats.push_back(cells.substr(0, cells.find(" ->")) + " " + lines[i].substr(lines[i].find("str:")));
  }
  EXPECT_EQ(formats, c.expected);
}

// With DATA_AUTO a field becomes text when it has at least two bytes and starts with "0": "0123"
// and "00" do, "0" is too short, and "-0" and the quoted " 01" start with another character.
// Without it the list goes by position: an empty entry or a column past the end gets no format,
// and "0123" in the first column takes "0.00" rather than "@".
INSTANTIATE_TEST_SUITE_P(
    Cases, ExcelNumberFormatTest,
    ::testing::Values(
        FormatCase{"AutoLeadingZero", true, {}, "0123,00,0,10,-0,,\" 01\"",
                   {"i4&:3, i4:1 str:\"@\"", "i4&:3, i4:2 str:\"@\""}},
        FormatCase{"AutoIgnoresList", true, {"0.00", "@"}, "1,2", {}},
        FormatCase{"ListWithGap", false, {"0.00", "", "yyyy/mm/dd"}, "0123,2,3,4",
                   {"i4&:3, i4:1 str:\"0.00\"", "i4&:3, i4:3 str:\"yyyy/mm/dd\""}},
        FormatCase{"ListShorterThanLine", false, {"#,##0"}, "1,2", {"i4&:3, i4:1 str:\"#,##0\""}},
        FormatCase{"NoListNoAuto", false, {}, "0123", {}}),
    [](const auto& info) { return info.param.name; });

// HEADER_TYPE 2 has no effect while HEADER_SHOW is off. The first block fills rows 2 to 4, so the
// second has its title in row 6 and its header in row 7. The turn is logged once, since the
// pending flag is already cleared when "b" is written.
TEST(ExcelWriterTest, VerticalHeaderTurnsOnlyTheHeaderRow) {
  WriterRun w;
  w.run.SysDat.HEADER_TYPE = 2;
  w.run.SysDat.HEADER_SHOW = false;
  ExcelBlock(w.run, {"a", "b"});
  EXPECT_THAT(LinesWith(w.server, "Orientation"), IsEmpty());

  w.run.SysDat.HEADER_SHOW = true;
  w.server.ClearLog();
  ExcelBlock(w.run, {"a", "b"});
  EXPECT_THAT(LinesWith(w.server, "Rows get"), ElementsAre("WorkSheets#1.Rows get str:\"7:7\" -> Rows#1"));
  EXPECT_THAT(LinesWith(w.server, "Orientation"), ElementsAre("Rows#1.Orientation put i2:-4166"));
}

// A line of blanks yields no fields, yet the turn comes after the field loop and does not depend
// on the count. It also uses up the pending header, so the empty line that follows makes no calls
// at all.
TEST(ExcelWriterTest, HeaderLineWithoutFieldsStillTurnsItsRow) {
  WriterRun w;
  w.run.SysDat.HEADER_TYPE = 2;
  BeginExcelBlock(w.run, 2);
  w.run.HeaderPending = true;
  w.server.ClearLog();
  WriteExcelRow(w.run, "  \t ", 3);
  EXPECT_EQ(w.Transcript(),
            "WorkSheets#1.Rows get str:\"3:3\" -> Rows#1\n"
            "Rows#1.Orientation put i2:-4166\n");
  EXPECT_FALSE(w.run.HeaderPending);

  w.server.ClearLog();
  WriteExcelRow(w.run, "", 4);
  EXPECT_EQ(w.Transcript(), "");
}

// The DATA_SHOW setting at the start and at the end are separate, because FinishExcel looks at
// both the current setting and the hidden state remembered from the start.
struct FinishCase {
  const char* name;
  bool fit;
  bool show_at_start;
  bool show_at_end;
  const char* expected;
};

class ExcelFinishTest : public ::testing::TestWithParam<FinishCase> {};

TEST_P(ExcelFinishTest, FinishDecidesByTheLastSettings) {
  const FinishCase& c = GetParam();
  WriterRun w;
  // Must be set before the block begins: StartExcel copies its opposite into ExcelHidden, and
  // later changes to the setting leave that flag alone.
  w.run.SysDat.DATA_SHOW = c.show_at_start;
  BeginExcelBlock(w.run, 2);
  w.run.SysDat.DATA_FIT = c.fit;
  w.run.SysDat.DATA_SHOW = c.show_at_end;
  w.server.ClearLog();
  FinishExcel(w.run);
  EXPECT_EQ(w.Transcript(), c.expected);
}

// The columns are fetched twice, once to select them and once to fit them; selecting B1 at the end
// replaces the selection of whole columns. The range starts at B, so the title column A keeps its
// width. Range#2 assumes that a title was written before, which took Range#1.
constexpr const char* kFit =
    "WorkSheets#1.Columns get str:\"B:IV\" -> Columns#1\n"
    "Columns#1.Select call0\n"
    "WorkSheets#1.Columns get str:\"B:IV\" -> Columns#2\n"
    "Columns#2.EntireColumn call -> EntireColumn#1\n"
    "EntireColumn#1.AutoFit call0\n"
    "WorkSheets#1.Range get str:\"B1\" -> Range#2\n"
    "Range#2.Select call0\n";

// Visible is written when the last setting is off or Excel was started hidden. Only a run that is
// shown at both ends makes no such call, so a user is never left with an invisible workbook.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExcelFinishTest,
    ::testing::Values(FinishCase{"ShownThroughout", false, true, true, ""},
                      FinishCase{"HiddenThroughout", false, false, false, "App#1.Visible put bool:true\n"},
                      FinishCase{"ShownThenHiddenSettingShowsAgain", false, true, false,
                                 "App#1.Visible put bool:true\n"},
                      // Started hidden: shown even though the last section asks for a shown run.
                      FinishCase{"HiddenThenShownSettingStillShows", false, false, true,
                                 "App#1.Visible put bool:true\n"},
                      FinishCase{"FitOnly", true, true, true, kFit}),
    [](const auto& info) { return info.param.name; });

// Fitting comes first, so Excel appears with its columns already sized.
TEST(ExcelWriterTest, FitColumnsThenShowHiddenExcel) {
  WriterRun w;
  w.run.SysDat.DATA_SHOW = false;
  BeginExcelBlock(w.run, 2);
  w.run.SysDat.DATA_FIT = true;
  w.server.ClearLog();
  FinishExcel(w.run);
  EXPECT_EQ(w.Transcript(), std::string(kFit) + "App#1.Visible put bool:true\n");
}

// StartExcel catches the failed creation and reports it, and BeginExcelBlock returns normally.
// WriteExcelRow does not look at ExcelStarted, so the first call through the empty sheet handle
// throws. The empty line has no field that would get there earlier, which leaves the Rows call as
// the one that fails.
TEST(ExcelWriterTest, HeaderLineWithoutSheetFailsAtTheRowTurn) {
  WriterRun w;
  w.server.FailCreate("excel.application");
  w.run.SysDat.HEADER_TYPE = 2;
  BeginExcelBlock(w.run, 2);
  w.run.HeaderPending = true;
  EXPECT_THROW(WriteExcelRow(w.run, "", 3), AppError);
}

// ExcelStarted is set only after a complete start, so the next block begins again with a new
// application object. App and WorkBooks reach #2, while the failed Add made no object and the
// retry gets Add#1. The single message comes from the first attempt.
TEST(ExcelWriterTest, FailedStartIsRetriedAtTheNextBlock) {
  WriterRun w;
  w.server.Fail({"Add", 1}, FailingCode(0x80004005));
  BeginExcelBlock(w.run, 2);
  w.server.ClearLog();
  BeginExcelBlock(w.run, 4);
  EXPECT_EQ(w.Transcript(),
            "create \"excel.application\" -> App#2\n"
            "App#2.Visible put bool:true\n"
            "App#2.WorkBooks call -> WorkBooks#2\n"
            "WorkBooks#2.Add call -> Add#1\n"
            "Add#1.WorkSheets get i4:1 -> WorkSheets#1\n"
            "WorkSheets#1.Activate call0\n"
            "WorkSheets#1.Range get str:\"B1\" -> Range#1\n"
            "Range#1.Cells get i4&:4, i4:0 -> Cells#1\n"
            "Cells#1.Value put str&:\"data\"\n");
  EXPECT_TRUE(w.run.ExcelStarted);
  EXPECT_EQ(w.os.messages.size(), 1u);
}

// The server's change to the row reaches later cells and the header turn: the first cell is asked
// for in row 3, the others in row 9. It stops there, because WriteExcelRow takes the row by value
// and ExcelRow stays 3, so the following line is not displaced.
TEST(ExcelWriterTest, RowGoesByReferenceToTheOperationsOwnCopy) {
  WriterRun w;
  BeginExcelBlock(w.run, 2);
  w.run.ExcelRow = 3;
  w.run.HeaderPending = true;
  w.run.SysDat.HEADER_TYPE = 2;
  // The server moves the row while the first cell is addressed.
  w.server.OnCall({"Cells", 1}, [](std::span<WireArg> args) { *args[0].number_ref = 9; });
  w.server.ClearLog();
  WriteExcelRow(w.run, "a,b", w.run.ExcelRow);

  EXPECT_THAT(LinesWith(w.server, "Cells get"),
              ElementsAre("Range#2.Cells get i4&:3, i4:1 -> Cells#2", "Range#3.Cells get i4&:9, i4:1 -> Cells#3",
                          "Range#4.Cells get i4&:9, i4:2 -> Cells#4", "Range#5.Cells get i4&:9, i4:2 -> Cells#5"));
  EXPECT_THAT(LinesWith(w.server, "Rows get"), ElementsAre("WorkSheets#1.Rows get str:\"9:9\" -> Rows#1"));
  EXPECT_EQ(w.run.ExcelRow, 3);
}

// The title and the colour are sent as references to the settings, so what the server stores there
// is kept and used afterwards: the first cell sends 40, the second already 3.
TEST(ExcelWriterTest, TitleAndColourGoByReferenceToTheSettings) {
  WriterRun w;
  w.server.OnCall({"Value", 1}, [](std::span<WireArg> args) { args[0].text = u"Changed"; });
  w.server.OnCall({"ColorIndex", 1}, [](std::span<WireArg> args) { *args[0].number_ref = 3; });
  ExcelBlock(w.run, {"a,b"});
  EXPECT_EQ(w.run.SysDat.TITLE_NAME, "Changed");
  EXPECT_EQ(w.run.SysDat.HEADER_COLOR, 3);
  EXPECT_THAT(LinesWith(w.server, "ColorIndex"),
              ElementsAre("Interior#1.ColorIndex put i4&:40", "Interior#2.ColorIndex put i4&:3"));
}

// A scripted failure with the error kind and text it has to arrive with.
struct ErrorCase {
  const char* name;
  ScriptedFailure failure;
  ErrorKind kind;
  const char* text;
};

class ExcelCallErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// StartExcel turns failures into one fixed message; a row write lets them out as AppError with
// their own text, and shows no message itself.
TEST_P(ExcelCallErrorTest, FailureOutsideTheStartPassesItsTextOn) {
  const ErrorCase& c = GetParam();
  WriterRun w;
  BeginExcelBlock(w.run, 2);
  // Calls are counted from here, so the title's Value write does not count: "a" is the first and
  // "b" the second.
  w.server.Fail({"Value", 2}, c.failure);  // the second field's
  try {
    WriteExcelRow(w.run, "a,b,c", 3);
    ADD_FAILURE() << "expected a failure";
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(e.message(), c.text);
  }
  // Nothing after the failing call is made.
  std::vector<std::string> values = {"Cells#1.Value put str&:\"data\"", "Cells#2.Value put str:\"a\""};
  // A rejected call was made and is logged; an unknown name never gets that far.
  if (c.failure.kind != ScriptedFailure::Kind::UnknownMember) values.push_back("Cells#3.Value put str:\"b\"");
  EXPECT_EQ(LinesWith(w.server, "Value put"), values);
  // Column 3 is never addressed, so the exception ended the row before "c".
  EXPECT_THAT(LinesWith(w.server, ", i4:3 ->"), IsEmpty());
  EXPECT_THAT(w.os.messages, IsEmpty());
}

// A server's description loses its trailing full stop, blanks and line end. Without one, the
// system's text for the code is used, and failing that the code in hexadecimal. A plain failing
// code has a different kind from an exception raised by the server.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ExcelCallErrorTest,
    ::testing::Values(
        ErrorCase{"Unknown", UnknownMember(), ErrorKind::UnknownMember,
                  "メソッド 'Value' はオートメーション オブジェクトでサポートしていません"},
        ErrorCase{"Described", ExceptionWith(u"Cell is locked. \r\n"), ErrorKind::OleException, "Cell is locked"},
        ErrorCase{"Undescribed", ExceptionWithoutDescription(0x800A03EC), ErrorKind::OleException,
                  "OLE エラー 800A03EC"},
        ErrorCase{"UndescribedWithSystemText", ExceptionWithoutDescription(0x800A03EC, "System says no"),
                  ErrorKind::OleException, "System says no"},
        ErrorCase{"Code", FailingCode(0x80004005), ErrorKind::OleSysError, "OLE エラー 80004005"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tabelko
