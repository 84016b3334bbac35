// The spreadsheet server on its own, called cell by cell: what a value
// becomes, what it refuses, and what its file holds, read back with
// openpyxl.  How the writers' own calls fare: transcript_cases_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

// The one sheet of a new workbook, addressed from A1.
class Sheet {
 public:
  Sheet(OfficeServers& servers, const TextCodec& codec) {
    app_ = AutoHandle(servers.Create("Excel.Application"), &codec);
    AutoHandle book = Call(Call(app_, "Workbooks").ToObject(), "Add").ToObject();
    sheet_ = Read(book, "Worksheets", {AutoArg::Int(1)}).ToObject();
  }

  AutoHandle Cell(int32_t row, int32_t column) {
    return Read(sheet_, "Cells", {AutoArg::Int(row), AutoArg::Int(column)}).ToObject();
  }
  void Value(int32_t row, int32_t column, const std::string& text) {
    Write(Cell(row, column), "Value", AutoArg::Str(text));
  }
  void Format(int32_t row, int32_t column, const std::string& code) {
    Write(Cell(row, column), "NumberFormat", AutoArg::Str(code));
  }
  void Color(int32_t row, int32_t column, int32_t color) {
    Write(Call(Cell(row, column), "Interior").ToObject(), "ColorIndex", AutoArg::Int(color));
  }

 private:
  AutoHandle app_, sheet_;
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

// A value written into row |row| of column A, after |format| when it has one.
struct Value {
  const char* text;
  const char* format;
  std::vector<std::string> shows;  ///< what the reader finds in the cell
};

TEST_F(SpreadsheetTest, ValuesBecomeNumbersDatesOrTextAsASpreadsheetTypesThem) {
  const Value values[] = {
      // Numbers: a sign, digits, one point, an exponent; at most 15 significant digits.
      {"1234.5", nullptr, {"cell A1 n 1234.5"}},
      {"-1.5e3", nullptr, {"cell A2 n -1500"}},
      {"7", nullptr, {"cell A3 n 7"}},
      {"1234567890123456", nullptr, {"cell A4 s 1234567890123456"}},
      {"=1+1", nullptr, {"cell A5 s =1+1"}},
      {"日本語テキスト", nullptr, {"cell A6 s 日本語テキスト"}},
      // The text format keeps a leading zero, and a date, as text.
      {"0123", "@", {"cell A7 s 0123", "format A7 @"}},
      {"2024/01/05", "@", {"cell A8 s 2024/01/05", "format A8 @"}},
      // Any other format of the writer's stays; the value is typed.
      {"42", "#,##0.00", {"cell A9 n 42", "format A9 #,##0.00"}},
      {"2024/01/05", "yyyy\"年\"m\"月\"d\"日\"", {"cell A10 d 2024-01-05 00:00:00", "format A10 yyyy\"年\"m\"月\"d\"日\""}},
      {"50%", "0.0", {"cell A11 n 0.5", "format A11 0.0"}},
      // In a General cell dates, times and percentages bring their own format.
      {"2024/01/05", nullptr, {"cell A12 d 2024-01-05 00:00:00", "format A12 yyyy/m/d"}},
      {"12:30", nullptr, {"cell A13 t 12:30:00", "format A13 h:mm"}},
      {"7:05:09", nullptr, {"cell A14 t 07:05:09", "format A14 h:mm:ss"}},
      {"2024-1-5 12:30:15", nullptr, {"cell A15 d 2024-01-05 12:30:15", "format A15 yyyy/m/d h:mm"}},
      {"50%", nullptr, {"cell A16 n 0.5", "format A16 0%"}},
      {"12.5%", nullptr, {"cell A17 n 0.125", "format A17 0.00%"}},
      {"1900/2/28", nullptr, {"cell A18 d 1900-02-28 00:00:00", "format A18 yyyy/m/d"}},
      // No day, no time of day, no percentage: text.
      {"2023/2/29", nullptr, {"cell A19 s 2023/2/29"}},
      {"24:00", nullptr, {"cell A20 s 24:00"}},
      {"5 %", nullptr, {"cell A21 s 5 %"}},
      {"%", nullptr, {"cell A22 s %"}},
      // An empty value leaves the cell without one; its format stays.
      {"", "0.00", {"format A23 0.00"}},
      // Whole numbers: leading zeros and a sign.
      {"007", nullptr, {"cell A24 n 7"}},
      {"-000123", nullptr, {"cell A25 n -123"}},
  };
  servers_.SetInputPath(folder_ / "values.txt");
  std::vector<std::string> expected = {"sheets 1"};
  {
    Sheet sheet(servers_, codec_);
    int32_t row = 0;
    for (const Value& v : values) {
      ++row;
      if (v.format) sheet.Format(row, 1, v.format);
      sheet.Value(row, 1, v.text);
      expected.insert(expected.end(), v.shows.begin(), v.shows.end());
    }
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(ReadBack("xlsx", folder_ / "values.xlsx"), ElementsAreArray(expected));
}

struct Refused {
  const char* what;
  int32_t row, column, color;
  const char* description;
};

class SpreadsheetRefusalTest : public SpreadsheetTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(SpreadsheetRefusalTest, RefusesWhatTheApplicationRefuses) {
  const Refused& c = GetParam();
  Sheet sheet(servers_, codec_);
  try {
    sheet.Color(c.row, c.column, c.color);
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
                      Refused{"column past the sheet", 3, 16385, 40, "列 16385"},
                      Refused{"column before A", 3, 0, 40, "列 0"}),
    [](const auto& info) { return TestName(info.param.what); });

TEST_F(SpreadsheetTest, AcceptsThePaletteTheSpecialColoursAndTheSheetsCorners) {
  servers_.SetInputPath(folder_ / "edge.txt");
  {
    Sheet sheet(servers_, codec_);
    sheet.Color(1, 2, 1);
    sheet.Color(1, 3, 56);
    sheet.Color(1, 4, -4142);
    sheet.Color(1, 5, -4105);
    sheet.Value(1048576, 16384, "corner");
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
  Sheet sheet(servers_, codec_);
  struct {
    const char* what;
    std::function<void()> call;
    const char* description;
  } cases[] = {
      {"a value into a block of cells",
       [&] { Write(Call(sheet.Cell(1, 2), "EntireRow").ToObject(), "Value", AutoArg::Str("x")); }, "Value"},
      {"fitting a single cell", [&] { CallVoid(sheet.Cell(1, 2), "AutoFit"); }, "AutoFit"},
      {"orientation out of range", [&] { Write(sheet.Cell(1, 2), "Orientation", AutoArg::Small(91)); },
       "Orientation 91"},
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

TEST_F(SpreadsheetTest, ACellRangeKeepsItsAddressWhileHeldAndCellsComeInAnyColumnOrder) {
  servers_.SetInputPath(folder_ / "held.txt");
  {
    AutoHandle app(servers_.Create("Excel.Application"), &codec_);
    AutoHandle book = Call(Call(app, "Workbooks").ToObject(), "Add").ToObject();
    AutoHandle sheet = Read(book, "Worksheets", {AutoArg::Int(1)}).ToObject();
    // As the writer asks for a cell: through its origin, named anew each time.
    auto cell = [&sheet](const char* origin, int32_t row, int32_t column) {
      AutoHandle from = Read(sheet, "Range", {AutoArg::Str(origin)}).ToObject();
      return Read(from, "Cells", {AutoArg::Int(row), AutoArg::Int(column)}).ToObject();
    };
    AutoHandle held = cell("B1", 1, 3);
    Write(cell("B1", 1, 2), "Value", AutoArg::Str("C1"));  // asked for while D1 is held
    Write(cell("B1", 1, 1), "Value", AutoArg::Str("B1"));  // once C1 is let go
    Write(held, "Value", AutoArg::Str("D1"));
    Write(cell("C2", 1, 1), "Value", AutoArg::Str("C2"));
    Write(cell("B1", 2, 1), "Value", AutoArg::Str("B2"));
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(ReadBack("xlsx", folder_ / "held.xlsx"),
              ElementsAre("sheets 1", "cell B1 s B1", "cell C1 s C1", "cell D1 s D1", "cell B2 s B2", "cell C2 s C2"));
}

TEST_F(SpreadsheetTest, RefusesARowAboveOneAlreadyWritten) {
  Sheet sheet(servers_, codec_);
  sheet.Value(5, 2, "later");
  EXPECT_THROW(sheet.Value(3, 2, "earlier"), AppError);
  sheet.Value(5, 3, "same row still open");
}

TEST_F(SpreadsheetTest, CharactersXmlCannotCarryAreKeptAsEscapes) {
  // Each cell reads back as it was written, once the reader decodes the
  // format's escapes; the limit counts the characters a reader sees.
  const std::string longest_with_escape = std::string(32763, 'a') + "_x1_";
  const std::string longest_uncarried(32767, '\x02');
  const std::string values[] = {
      "\x02",
      "\xEF\xBF\xBE",
      "bell\x07 <&> \xEF\xBF\xBF end",
      "\x1F_x1\x0B",  // a literal "_x1" just before an escaped character
      "_x0002_\x02",
      longest_with_escape,
      longest_uncarried,
  };
  servers_.SetInputPath(folder_ / "odd.txt");
  std::vector<std::string> expected = {"sheets 1"};
  {
    Sheet sheet(servers_, codec_);
    int32_t row = 0;
    for (const std::string& value : values) {
      sheet.Value(++row, 2, value);
      expected.push_back("cell B" + std::to_string(row) + " s " + value);
    }
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(ReadBack("xlsx", folder_ / "odd.xlsx"), ElementsAreArray(expected));
}

TEST_F(SpreadsheetTest, UnknownProgIdGivesNoObject) {
  EXPECT_EQ(servers_.Create("PowerPoint.Application"), nullptr);
  EXPECT_NE(servers_.Create("EXCEL.APPLICATION"), nullptr);
}

TEST_F(SpreadsheetTest, UnknownMemberIsReported) {
  Sheet sheet(servers_, codec_);
  try {
    Write(sheet.Cell(3, 2), "Formula", AutoArg::Str("=1"));
    FAIL();
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::UnknownMember);
  }
}

}  // namespace
}  // namespace tabelko::office::testing
