/*
 * Drives the document writer directly against a recording server and checks the automation calls
 * it makes, the run state it leaves and the errors it lets through. Most tests feed blocks through
 * WordBlock, change settings between blocks, and then call FinishWord, which converts the last
 * block. A block is turned into a table only when the next one begins or at the finish, so
 * settings changed in between affect the block before. Object numbers such as Range#5 count the
 * calls of that member since the start of the run, so one added or dropped call shifts all later
 * numbers.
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

/// Feeds one block to the document writer the way the driver does.
void WordBlock(RunState& run, std::initializer_list<std::string_view> lines) {
  // Leaves the block open: its rows stay plain text until another WordBlock or FinishWord converts
  // them, which gives a test the chance to change settings or clear the log first.
  BeginWordBlock(run);
  run.HeaderPending = true;
  for (std::string_view line : lines) WriteWordRow(run, line);
}

TEST(WordWriterTest, TwoSectionsMakeTwoTablesWithShadedFirstRows) {
  WriterRun w;
  w.run.SysDat.TITLE_NAME = "List A";
  WordBlock(w.run, {"Name,Qty", "Apple,12"});
  // The next section: settings back to their defaults, then TITLE_SHOW=0.
  w.run.SysDat.TITLE_SHOW = false;
  // HEADER_SHOW is still on when this call converts the first block, so the first table is shaded
  // although the call belongs to the second section.
  WordBlock(w.run, {"x,y"});
  FinishWord(w.run);

  // The server reports End as 1 throughout, so each insertion and block start falls at 1 - 1 = 0.
  // In the log "i4:" is a number passed by value and "i4&:" one passed by reference.
  EXPECT_EQ(w.Transcript(),
            "create \"word.application\" -> App#1\n"
            "App#1.Visible put bool:true\n"
            "App#1.Documents call -> Documents#1\n"
            "Documents#1.Add call -> Add#1\n"
            "Add#1.Range call -> Range#1\n"
            "Range#1.Font call -> Font#1\n"
            "Font#1.Size put i4:9\n"
            "Add#1.PageSetup call -> PageSetup#1\n"
            "PageSetup#1.Orientation put i4:1\n"
            // Title, then the block's start.
            "Add#1.Range call -> Range#2\n"
            "Range#2.End call -> i4:1\n"
            "Add#1.Range call i4:0 -> Range#3\n"
            "Range#3.Text put str:\"\\r\\nList A\\r\\n\"\n"
            "Add#1.Range call -> Range#4\n"
            "Range#4.End call -> i4:1\n"
            // Two rows.
            "Add#1.Range call -> Range#5\n"
            "Range#5.End call -> i4:1\n"
            "Add#1.Range call i4:0 -> Range#6\n"
            "Range#6.Text put str:\"Name\\tQty\\r\\n\"\n"
            "Add#1.Range call -> Range#7\n"
            "Range#7.End call -> i4:1\n"
            "Add#1.Range call i4:0 -> Range#8\n"
            "Range#8.Text put str:\"Apple\\t12\\r\\n\"\n"
            // The second block converts the first; no title.
            "Add#1.Range call i4&:0 -> Range#9\n"
            "Range#9.ConvertToTable call Separator=i4:1, Format=i4:0 -> ConvertToTable#1\n"
            "ConvertToTable#1.Columns call -> Columns#1\n"
            "Columns#1.Count call -> i4:2\n"
            "ConvertToTable#1.Cell call i4:1, i4:1 -> Cell#1\n"
            "Cell#1.Shading call -> Shading#1\n"
            "Shading#1.Texture put i4:100\n"
            "ConvertToTable#1.Cell call i4:1, i4:2 -> Cell#2\n"
            "Cell#2.Shading call -> Shading#2\n"
            "Shading#2.Texture put i4:100\n"
            "Add#1.Range call -> Range#10\n"
            "Range#10.End call -> i4:1\n"
            "Add#1.Range call -> Range#11\n"
            "Range#11.End call -> i4:1\n"
            "Add#1.Range call i4:0 -> Range#12\n"
            "Range#12.Text put str:\"x\\ty\\r\\n\"\n"
            // The end converts the second block; Word was shown from the start.
            "Add#1.Range call i4&:0 -> Range#13\n"
            "Range#13.ConvertToTable call Separator=i4:1, Format=i4:0 -> ConvertToTable#2\n"
            "ConvertToTable#2.Columns call -> Columns#2\n"
            "Columns#2.Count call -> i4:2\n"
            "ConvertToTable#2.Cell call i4:1, i4:1 -> Cell#3\n"
            "Cell#3.Shading call -> Shading#3\n"
            "Shading#3.Texture put i4:100\n"
            "ConvertToTable#2.Cell call i4:1, i4:2 -> Cell#4\n"
            "Cell#4.Shading call -> Shading#4\n"
            "Shading#4.Texture put i4:100\n");
  EXPECT_THAT(w.os.messages, IsEmpty());
}

TEST(WordWriterTest, BlockStartIsTheEndLessOneAfterTheTitle) {
  WriterRun w;
  // End is read once to place the title, once for the block start and once per row. The second
  // reading, 57, gives the start 57 - 1 = 56; the third arrives as the string "80", is converted
  // to a number and puts the row at 79.
  w.server.SetResult({"End", 2}, Variant::Int32(57));  // after the title
  w.server.SetResult({"End", 3}, Variant::String(u"80"));
  WordBlock(w.run, {"a"});
  EXPECT_EQ(w.run.WordTableStart, 56);
  // The filter "i4:" leaves out the by-reference call, so these are the two insertions: the title
  // at the default 1 - 1 = 0 and the row at 79.
  EXPECT_THAT(LinesWith(w.server, "Range call i4:"),
              ElementsAre("Add#1.Range call i4:0 -> Range#3", "Add#1.Range call i4:79 -> Range#6"));

  w.server.ClearLog();
  FinishWord(w.run);
  EXPECT_EQ(w.server.Lines().front(), "Add#1.Range call i4&:56 -> Range#7");
}

TEST(WordWriterTest, TableStartGoesByReferenceToTheRunsVariable) {
  WriterRun w;
  WordBlock(w.run, {"a"});
  // Set after the block is written, so it meets the first Range call of FinishWord, the one in
  // ConvertBlock that passes WordTableStart. The 12 written through the reference must show up in
  // the run itself, which a copied argument would not allow.
  w.server.OnCall({"Range", 1}, [](std::span<WireArg> args) { *args[0].number_ref = 12; });
  FinishWord(w.run);
  EXPECT_EQ(w.run.WordTableStart, 12);
}

TEST(WordWriterTest, BlockWithoutDataLinesIsStillConverted) {
  WriterRun w;
  // Without shading the conversion is exactly two calls, so the transcript can be compared whole.
  w.run.SysDat.HEADER_SHOW = false;
  WordBlock(w.run, {});
  w.server.ClearLog();
  FinishWord(w.run);
  EXPECT_EQ(w.Transcript(),
            "Add#1.Range call i4&:0 -> Range#5\n"
            "Range#5.ConvertToTable call Separator=i4:1, Format=i4:0 -> ConvertToTable#1\n");
}

TEST(WordWriterTest, ShadingFollowsHeaderShowAtConversionTime) {
  WriterRun w;
  w.run.SysDat.HEADER_SHOW = false;
  WordBlock(w.run, {"a,b"});
  w.run.SysDat.HEADER_SHOW = true;  // the next section's default
  WordBlock(w.run, {"c"});
  // The first block was begun with headers off but is converted here with them on, so both of its
  // columns are shaded.
  EXPECT_EQ(LinesWith(w.server, "Texture").size(), 2u);

  w.run.SysDat.HEADER_SHOW = false;  // the last section's setting
  w.server.ClearLog();
  FinishWord(w.run);
  // With headers off the columns are not even counted.
  EXPECT_THAT(LinesWith(w.server, "Columns"), IsEmpty());
  EXPECT_THAT(LinesWith(w.server, "Texture"), IsEmpty());
}

TEST(WordWriterTest, ShadingCoversTheColumnsTheTableReports) {
  for (int32_t columns : {0, 1, 3}) {
    WriterRun w;
    // No call number is given, so the result holds for every Count call. The row has one field in
    // each round, which shows that the loop goes by the server's count, and that a count of 0
    // shades nothing.
    w.server.SetResult({"Count"}, Variant::Int32(columns));
    WordBlock(w.run, {"a"});
    FinishWord(w.run);
    std::vector<std::string> cells = LinesWith(w.server, "Cell call");
    ASSERT_EQ(cells.size(), static_cast<size_t>(columns));
    if (columns == 3) {
      EXPECT_EQ(cells[2], "ConvertToTable#1.Cell call i4:1, i4:3 -> Cell#3");
    }
  }
}

TEST(WordWriterTest, OrientationIsSetOnceFromTheFirstBlock) {
  for (bool tate : {true, false}) {
    WriterRun w;
    w.run.SysDat.DATA_TATE = tate;
    WordBlock(w.run, {"a"});
    // The second block finds Word already started and skips the start sequence, so this change
    // must have no effect.
    w.run.SysDat.DATA_TATE = !tate;
    WordBlock(w.run, {"b"});
    FinishWord(w.run);
    EXPECT_THAT(LinesWith(w.server, "Orientation"),
                ElementsAre(tate ? "PageSetup#1.Orientation put i4:0" : "PageSetup#1.Orientation put i4:1"));
  }
}

TEST(WordWriterTest, RowTexts) {
  WriterRun w;
  w.run.SysDat.TITLE_NAME = "";
  // Two fields unquoted in the one scratch; a longer row after shorter ones.
  WordBlock(w.run, {" \t ", "one", "\"a,b\",,c", "\"x\"\"1\",\"y\"\"2\",z", "\"q\"r, " + std::string(40, 's')});
  // The blank line makes no call, so "one" is inserted through Range#6, right after the block
  // start took Range#4. An empty title still writes both of its line ends, an empty field keeps
  // its tabs, and a doubled quote becomes one. In the last row, text after a closing quote starts
  // a new field and the blank after the comma is dropped.
  EXPECT_THAT(LinesWith(w.server, "Text put"),
              ElementsAre("Range#3.Text put str:\"\\r\\n\\r\\n\"", "Range#6.Text put str:\"one\\r\\n\"",
                          "Range#8.Text put str:\"a,b\\t\\tc\\r\\n\"",
                          "Range#10.Text put str:\"x\\\"1\\ty\\\"2\\tz\\r\\n\"",
                          "Range#12.Text put str:\"q\\tr\\t" + std::string(40, 's') + "\\r\\n\""));
}

// Lengths 1 to 17 reach every branch of CopyField: 1, 2 to 3, 4 to 7, 8 to 16 with overlapping
// loads, and 17 through the plain memcpy.
TEST(WordWriterTest, FieldsOfEveryShortLengthAreCopiedWhole) {
  WriterRun w;
  w.run.SysDat.TITLE_SHOW = false;
  std::string line, row;
  for (int length = 1; length <= 17; ++length) {
    // The first byte is the length's last digit and the rest a letter of its own, as in "3dd" for
    // 3, so a lost, shifted or foreign byte shows in the row.
    const std::string field = std::to_string(length % 10) + std::string(static_cast<size_t>(length - 1), 'a' + length);
    line += (length > 1 ? "," : "") + field;
    row += (length > 1 ? "\\t" : "") + field;
  }
  WordBlock(w.run, {line});
  EXPECT_THAT(LinesWith(w.server, "Text put"), ElementsAre("Range#4.Text put str:\"" + row + "\\r\\n\""));
}

TEST(WordWriterTest, FinishDoesNothingBeforeWordStarted) {
  WriterRun w;
  // Without the guard on WordStarted, the conversion would call Range on an empty document handle
  // and throw.
  FinishWord(w.run);
  EXPECT_EQ(w.Transcript(), "");
}

// The first two flags are DATA_SHOW at the start and at the finish. shown_at_end says whether
// FinishWord must write Visible, not whether Word is visible: it is false for a Word shown
// throughout, which needs no call.
struct FinishCase {
  const char* name;
  bool show_at_start;
  bool show_at_end;
  bool shown_at_end;
};

class WordFinishTest : public ::testing::TestWithParam<FinishCase> {};

TEST_P(WordFinishTest, WordIsShownWhenHiddenOrAskedFor) {
  const FinishCase& c = GetParam();
  WriterRun w;
  w.run.SysDat.DATA_SHOW = c.show_at_start;
  WordBlock(w.run, {"a"});
  w.run.SysDat.DATA_SHOW = c.show_at_end;
  // Drops the Visible call of the start sequence, so that what is left comes from FinishWord.
  w.server.ClearLog();
  FinishWord(w.run);
  std::vector<std::string> expected;
  if (c.shown_at_end) expected.push_back("App#1.Visible put bool:true");
  EXPECT_EQ(LinesWith(w.server, "Visible"), expected);
  if (c.shown_at_end) {
    // Showing Word has to come after the conversion, so it is the last call.
    EXPECT_EQ(w.server.Lines().back(), "App#1.Visible put bool:true");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WordFinishTest,
                         ::testing::Values(FinishCase{"ShownThroughout", true, true, false},
                                           FinishCase{"HiddenThroughout", false, false, true},
                                           FinishCase{"ShownThenHiddenSetting", true, false, true},
                                           // Started hidden: shown though the last section asks for a shown run.
                                           FinishCase{"HiddenThenShownSetting", false, true, true}),
                         [](const auto& info) { return info.param.name; });

TEST(WordWriterTest, EveryBlockStartRetriesAFailedStart) {
  WriterRun w;
  // PageSetup comes late in the start sequence, when the application and document already exist.
  // WordStarted stays false all the same, so each retry creates a new application and the third is
  // App#3.
  w.server.Fail({"PageSetup", 1}, ExceptionWith(u"busy"));
  w.server.Fail({"PageSetup", 2}, ExceptionWith(u"busy"));
  BeginWordBlock(w.run);
  BeginWordBlock(w.run);
  EXPECT_EQ(w.os.messages.size(), 2u);
  w.server.ClearLog();
  BeginWordBlock(w.run);
  EXPECT_EQ(w.server.Lines().front(), "create \"word.application\" -> App#3");
  // The successful start has no earlier block to convert: BeginWordBlock sets WordStarted after
  // testing it for the conversion.
  EXPECT_THAT(LinesWith(w.server, "ConvertToTable"), IsEmpty());
  EXPECT_TRUE(w.run.WordStarted);
  EXPECT_EQ(w.os.messages.size(), 2u);
}

TEST(WordWriterTest, ConversionFailureCarriesTheMembersName) {
  WriterRun w;
  WordBlock(w.run, {"a"});
  // The name that fails is the argument Format, yet the error must name the method being called,
  // ConvertToTable.
  w.server.Fail({"Format"}, UnknownMember());  // the named argument
  try {
    FinishWord(w.run);
    ADD_FAILURE() << "expected a failure";
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::UnknownMember);
    EXPECT_EQ(e.message(), "メソッド 'ConvertToTable' はオートメーション オブジェクトでサポートしていません");
  }
  // The catch that turns failures into a message surrounds the start sequence alone; a failure at
  // the finish goes to the caller as an AppError.
  EXPECT_TRUE(w.os.messages.empty());
}

}  // namespace
}  // namespace tabelko
