// The spreadsheet server driven with the spreadsheet writer's own call
// sequences, its file read back with openpyxl.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "office/office.h"
#include "office/tests/office_test_support.h"
#include "platform/automation.h"
#include "platform/error.h"
#include "tests/test_names.h"

namespace tabelko::office::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Makes the spreadsheet writer's calls, in its order.
class SheetWriter {
 public:
  SheetWriter(OfficeServers& servers, const TextCodec& codec, bool show) {
    app_ = AutoHandle(servers.Create("Excel.Application"), &codec);
    Write(app_, "Visible", AutoArg::Bool(show));
    AutoHandle books = Call(app_, "WorkBooks").ToObject();
    book_ = Call(books, "Add").ToObject();
    sheet_ = Read(book_, "WorkSheets", {AutoArg::Int(1)}).ToObject();
    CallVoid(sheet_, "Activate");
  }

  AutoHandle Cell(int32_t row, int32_t column) {
    AutoHandle range = Read(sheet_, "Range", {AutoArg::Str("B1")}).ToObject();
    return Read(range, "Cells", {AutoArg::IntRef(row), AutoArg::Int(column)}).ToObject();
  }
  void Title(int32_t row, std::string title) { Write(Cell(row, 0), "Value", AutoArg::StrRef(title)); }
  void Color(int32_t row, int32_t column, int32_t color) {
    AutoHandle interior = Call(Cell(row, column), "Interior").ToObject();
    Write(interior, "ColorIndex", AutoArg::IntRef(color));
  }
  void Format(int32_t row, int32_t column, const std::string& code) {
    Write(Cell(row, column), "NumberFormat", AutoArg::Str(code));
  }
  void Value(int32_t row, int32_t column, const std::string& text) {
    Write(Cell(row, column), "Value", AutoArg::Str(text));
  }
  /// A data line with the writer's automatic formats; |header| colours it.
  void Line(int32_t row, const std::vector<std::string>& fields, bool header = false) {
    for (size_t k = 1; k <= fields.size(); ++k) {
      const std::string& f = fields[k - 1];
      if (header) Color(row, static_cast<int32_t>(k), 40);
      if (f.size() >= 2 && f[0] == '0') Format(row, static_cast<int32_t>(k), "@");
      Value(row, static_cast<int32_t>(k), f);
    }
  }
  void Vertical(int32_t row) {
    std::string rows = std::to_string(row) + ":" + std::to_string(row);
    Write(Read(sheet_, "Rows", {AutoArg::Str(rows)}).ToObject(), "Orientation", AutoArg::Small(-4166));
  }
  void Finish(bool fit, bool show) {
    if (fit) {
      CallVoid(Read(sheet_, "Columns", {AutoArg::Str("B:IV")}).ToObject(), "Select");
      AutoHandle entire = Call(Read(sheet_, "Columns", {AutoArg::Str("B:IV")}).ToObject(), "EntireColumn").ToObject();
      CallVoid(entire, "AutoFit");
      CallVoid(Read(sheet_, "Range", {AutoArg::Str("B1")}).ToObject(), "Select");
    }
    if (show) Write(app_, "Visible", AutoArg::Bool(true));
  }
  /// The program's end: every handle let go.
  void Release() {
    sheet_.Clear();
    book_.Clear();
    app_.Clear();
  }

 private:
  AutoHandle app_, book_, sheet_;
};

class SpreadsheetTest : public ::testing::Test {
 protected:
  // Files go to the scratch folder even where a test names no input; the
  // folder outlives the servers so that it can check what they saved.
  SpreadsheetTest() { servers_.SetInputPath(folder_ / "input.txt"); }

  ScratchFolder folder_;
  Utf8Codec codec_;
  LoggingHost host_;
  OfficeServers servers_{host_};
};

TEST_F(SpreadsheetTest, WriterRunGivesTypedCellsFormatsColoursAndFittedColumns) {
  servers_.SetInputPath(folder_ / "sales.txt");
  {
    SheetWriter w(servers_, codec_, false);
    w.Title(2, "売上");
    w.Line(3, {"番号", "name", "amount"}, true);
    w.Vertical(3);
    w.Line(4, {"0123", "=1+1", "1234.5"});
    w.Line(5, {"00", "1234567890123456", "-1.5e3"});
    w.Line(6, {"7", "", "日本語テキスト"});
    w.Format(7, 3, "#,##0.00");
    w.Value(7, 3, "42");
    w.Finish(true, true);
    w.Release();
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(host_.messages, IsEmpty());
  ASSERT_THAT(host_.opened, ElementsAre(folder_ / "sales.xlsx"));

  auto lines = ReadBack("xlsx", folder_ / "sales.xlsx");
  const std::vector<std::string> expected = {
      "sheets 1",
      "cell A2 s 売上",
      "cell B3 s 番号", "fill B3 FFFFCC99", "rotation B3 255",
      "fill D3 FFFFCC99", "row 3 rotation 255",
      "row 3 height 90.0",  // six characters of "amount", one per line
      "cell B4 s 0123", "format B4 @",
      "cell C4 s =1+1",
      "cell D4 n 1234.5",
      "cell B5 s 00",
      "cell C5 s 1234567890123456",
      "cell D5 n -1500",
      "cell B6 n 7",
      "cell D6 s 日本語テキスト",
      "cell D7 n 42", "format D7 #,##0.00",
      // The widest content plus two, and the file's cell padding: 14 for
      // seven double-width characters.
      "width B 6.71", "width C 18.71", "width D 16.71",
  };
  for (const std::string& line : expected) EXPECT_THAT(lines, Contains(line));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("cell C6"))));  // an empty field leaves no value
  EXPECT_THAT(lines, Not(Contains(HasSubstr("width A"))));  // the title column is not fitted
  EXPECT_THAT(lines, Not(Contains(HasSubstr("fill B4"))));  // only the header line is coloured
}

TEST_F(SpreadsheetTest, DatesTimesAndPercentagesAreTypedWhereNoFormatForbids) {
  servers_.SetInputPath(folder_ / "typed.txt");
  {
    SheetWriter w(servers_, codec_, false);
    w.Line(1, {"2024/01/05", "12:30", "50%", "12.5%", "2024-1-5 12:30:15", "1900/2/28", "7:05:09"});
    w.Format(2, 1, "@");
    w.Value(2, 1, "2024/01/05");
    w.Format(2, 2, "yyyy\"年\"m\"月\"d\"日\"");
    w.Value(2, 2, "2024/01/05");
    w.Format(2, 3, "0.0");
    w.Value(2, 3, "50%");
    w.Line(3, {"2023/2/29", "24:00", "5 %", "%"});
    w.Release();
  }
  EXPECT_TRUE(servers_.Shutdown());
  auto lines = ReadBack("xlsx", folder_ / "typed.xlsx");
  const std::vector<std::string> expected = {
      "cell B1 d 2024-01-05 00:00:00", "format B1 yyyy/m/d",
      "cell C1 t 12:30:00", "format C1 h:mm",
      "cell D1 n 0.5", "format D1 0%",
      "cell E1 n 0.125", "format E1 0.00%",
      "cell F1 d 2024-01-05 12:30:15", "format F1 yyyy/m/d h:mm",
      "cell G1 d 1900-02-28 00:00:00",
      "cell H1 t 07:05:09", "format H1 h:mm:ss",
      // A text format keeps the text; a format the writer set is kept, the value typed.
      "cell B2 s 2024/01/05", "format B2 @",
      "cell C2 d 2024-01-05 00:00:00", "format C2 yyyy\"年\"m\"月\"d\"日\"",
      "cell D2 n 0.5", "format D2 0.0",
      "cell B3 s 2023/2/29", "cell C3 s 24:00", "cell D3 s 5 %", "cell E3 s %",
  };
  for (const std::string& line : expected) EXPECT_THAT(lines, Contains(line));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("format B3"))));
}

TEST_F(SpreadsheetTest, HiddenApplicationSavesWithoutOpening) {
  servers_.SetInputPath(folder_ / "data.csv");
  {
    SheetWriter w(servers_, codec_, false);
    w.Line(3, {"1"});
    w.Release();
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(host_.opened, IsEmpty());
  EXPECT_THAT(folder_.Entries(), ElementsAre("data.xlsx"));
}

struct Refused {
  const char* what;
  int32_t row, column, color;
  const char* description;
};

class SpreadsheetRefusalTest : public SpreadsheetTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(SpreadsheetRefusalTest, RefusesWhatTheApplicationRefuses) {
  const Refused& c = GetParam();
  SheetWriter w(servers_, codec_, false);
  try {
    w.Color(c.row, c.column, c.color);
    FAIL() << c.what << " was accepted";
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::OleException);
    EXPECT_THAT(e.message(), HasSubstr(c.description));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SpreadsheetRefusalTest,
    ::testing::Values(Refused{"colour 0", 3, 1, 0, "ColorIndex 0"},
                      Refused{"colour 57", 3, 1, 57, "ColorIndex 57"},
                      Refused{"colour -1", 3, 1, -1, "ColorIndex -1"},
                      Refused{"row 0", 0, 1, 40, "行 0"},
                      Refused{"row past the sheet", 1048577, 1, 40, "行 1048577"},
                      Refused{"column past the sheet", 3, 16384, 40, "列 16385"},
                      Refused{"column before A", 3, -1, 40, "列 0"}),
    [](const auto& info) { return TestName(info.param.what); });

TEST_F(SpreadsheetTest, AcceptsThePaletteTheSpecialColoursAndTheSheetsCorners) {
  servers_.SetInputPath(folder_ / "edge.txt");
  {
    SheetWriter w(servers_, codec_, false);
    w.Color(1, 1, 1);
    w.Color(1, 2, 56);
    w.Color(1, 3, -4142);
    w.Color(1, 4, -4105);
    w.Value(1048576, 16383, "corner");
    w.Release();
  }
  EXPECT_TRUE(servers_.Shutdown());
  auto lines = ReadBack("xlsx", folder_ / "edge.xlsx");
  EXPECT_THAT(lines, Contains("fill B1 FF000000"));
  EXPECT_THAT(lines, Contains("fill C1 FF333333"));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("fill D1"))));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("fill E1"))));
  EXPECT_THAT(lines, Contains("cell XFD1048576 s corner"));
}

TEST_F(SpreadsheetTest, RefusesWritesTheServerCannotPlace) {
  SheetWriter w(servers_, codec_, false);
  struct {
    const char* what;
    std::function<void()> call;
    const char* description;
  } cases[] = {
      {"a value into a block of cells",
       [&] { Write(Call(w.Cell(1, 1), "EntireRow").ToObject(), "Value", AutoArg::Str("x")); }, "Value"},
      {"fitting a single cell", [&] { CallVoid(w.Cell(1, 1), "AutoFit"); }, "AutoFit"},
      {"orientation out of range", [&] { Write(w.Cell(1, 1), "Orientation", AutoArg::Small(91)); }, "Orientation 91"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const AppError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::OleException) << c.what;
      EXPECT_THAT(e.message(), HasSubstr(c.description)) << c.what;
    }
  }
}

TEST_F(SpreadsheetTest, EveryWorkbookOfARunIsSaved) {
  servers_.SetInputPath(folder_ / "two.txt");
  {
    AutoHandle app(servers_.Create("excel.application"), &codec_);
    for (const char* text : {"one", "two"}) {
      AutoHandle book = Call(Call(app, "Workbooks").ToObject(), "Add").ToObject();
      AutoHandle sheet = Read(book, "Worksheets", {AutoArg::Int(1)}).ToObject();
      Write(Read(sheet, "Range", {AutoArg::Str("A1")}).ToObject(), "Value", AutoArg::Str(text));
    }
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(ReadBack("xlsx", folder_ / "two.xlsx"), Contains("cell A1 s one"));
  EXPECT_THAT(ReadBack("xlsx", folder_ / "two (2).xlsx"), Contains("cell A1 s two"));
}

TEST_F(SpreadsheetTest, RefusesARowAboveOneAlreadyWritten) {
  SheetWriter w(servers_, codec_, false);
  w.Value(5, 1, "later");
  EXPECT_THROW(w.Value(3, 1, "earlier"), AppError);
  w.Value(5, 2, "same row still open");
}

TEST_F(SpreadsheetTest, SecondRunOverwritesNothing) {
  servers_.SetInputPath(folder_ / "list.txt");
  for (const char* text : {"first", "second"}) {
    SheetWriter w(servers_, codec_, false);
    w.Value(3, 1, text);
    w.Release();
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(folder_.Entries(), ElementsAre("list (2).xlsx", "list.xlsx"));
  EXPECT_THAT(host_.messages, IsEmpty());
  EXPECT_THAT(ReadBack("xlsx", folder_ / "list.xlsx"), Contains("cell B3 s first"));
  EXPECT_THAT(ReadBack("xlsx", folder_ / "list (2).xlsx"), Contains("cell B3 s second"));
  std::vector<std::string> saved;
  for (const SavedDocument& file : servers_.Saved()) {
    EXPECT_EQ(file.kind, SavedDocument::Kind::Workbook);
    saved.push_back(file.path);
  }
  EXPECT_THAT(saved, ElementsAre(folder_ / "list.xlsx", folder_ / "list (2).xlsx"));
}

TEST_F(SpreadsheetTest, RunEndedEarlyStillSavesWhatWasWritten) {
  servers_.SetInputPath(folder_ / "cut.txt");
  SheetWriter w(servers_, codec_, false);
  w.Value(3, 1, "kept");
  EXPECT_THROW(w.Color(4, 1, 99), AppError);
  // Shutdown before the handles go saves too.
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(ReadBack("xlsx", folder_ / "cut.xlsx"), Contains("cell B3 s kept"));
}

TEST_F(SpreadsheetTest, AFolderThatCannotTakeTheWorkbookSendsItToTheDocumentsFolder) {
  std::string not_a_folder = folder_ / "plain";
  std::fclose(std::fopen(not_a_folder.c_str(), "w"));
  std::string documents = folder_ / "documents";
  ASSERT_EQ(::mkdir(documents.c_str(), 0777), 0);
  host_.documents = documents;
  servers_.SetInputPath(not_a_folder + "/input.txt");
  {
    SheetWriter w(servers_, codec_, true);
    w.Value(3, 1, "kept");
    w.Release();
  }
  EXPECT_TRUE(servers_.Shutdown());
  const std::string saved = documents + "/input.xlsx";
  EXPECT_THAT(SavedPaths(servers_), ElementsAre(saved));
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_THAT(host_.messages[0], HasSubstr("保存しました: " + saved));
  EXPECT_THAT(host_.opened, ElementsAre(saved));
  EXPECT_THAT(ReadBack("xlsx", saved), Contains("cell B3 s kept"));
}

TEST_F(SpreadsheetTest, CharactersXmlCannotHoldLeaveAReadableFile) {
  servers_.SetInputPath(folder_ / "odd.txt");
  {
    SheetWriter w(servers_, codec_, false);
    w.Value(3, 1, "bell\x07 <&> \xEF\xBF\xBF end");
    w.Release();
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(ReadBack("xlsx", folder_ / "odd.xlsx"), Contains(HasSubstr("cell B3 s bell")));
}

TEST_F(SpreadsheetTest, UnknownProgIdGivesNoObject) {
  EXPECT_EQ(servers_.Create("PowerPoint.Application"), nullptr);
  EXPECT_NE(servers_.Create("EXCEL.APPLICATION"), nullptr);
}

TEST_F(SpreadsheetTest, UnknownMemberIsReported) {
  SheetWriter w(servers_, codec_, false);
  try {
    Write(w.Cell(3, 1), "Formula", AutoArg::Str("=1"));
    FAIL();
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::UnknownMember);
  }
}

}  // namespace
}  // namespace tabelko::office::testing
