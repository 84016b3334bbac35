// The document server on its own: its character positions checked call by
// call, what it refuses, and what its file holds, read back with
// python-docx.  How the writers' own calls fare: transcript_cases_test.cpp.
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
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// A new document, written at its end.
class Doc {
 public:
  Doc(OfficeServers& servers, const TextCodec& codec) {
    app_ = AutoHandle(servers.Create("Word.Application"), &codec);
    doc_ = Call(Call(app_, "Documents").ToObject(), "Add").ToObject();
  }

  int32_t End() { return Call(Call(doc_, "Range").ToObject(), "End").ToInteger(); }
  AutoHandle Range(int32_t start) { return Call(doc_, "Range", {AutoArg::Int(start)}).ToObject(); }
  /// Inserts |text| before the final paragraph mark.
  void Append(const std::string& text) { Write(Range(End() - 1), "Text", AutoArg::Str(text)); }
  /// The paragraphs from the one holding |start| to the end, as a table.
  AutoHandle Convert(int32_t start, int32_t separator = 1) {
    return Call(Range(start), "ConvertToTable",
                {AutoArg::Int(separator).Named("Separator"), AutoArg::Int(0).Named("Format")})
        .ToObject();
  }
  static int32_t Columns(const AutoHandle& table) {
    return Call(Call(table, "Columns").ToObject(), "Count").ToInteger();
  }
  static void Shade(const AutoHandle& table, int32_t row, int32_t column, int32_t texture) {
    AutoHandle cell = Call(table, "Cell", {AutoArg::Int(row), AutoArg::Int(column)}).ToObject();
    Write(Call(cell, "Shading").ToObject(), "Texture", AutoArg::Int(texture));
  }
  AutoHandle& doc() { return doc_; }

 private:
  AutoHandle app_, doc_;
};

class DocumentTest : public ::testing::Test {
 protected:
  // Files go to the scratch folder even where a test names no input; the
  // folder outlives the servers so that it can check what they saved.
  DocumentTest() { servers_.SetInputPath(folder_ / "input.txt"); }

  ScratchFolder folder_;
  Utf8Codec codec_;
  LoggingHost host_;
  OfficeServers servers_{host_};
};

TEST_F(DocumentTest, PositionsFollowTheWordProcessorsCount) {
  Doc d(servers_, codec_);
  EXPECT_EQ(d.End(), 1);       // the final paragraph mark alone
  d.Append("\r\nList A\r\n");  // CR LF, 6 characters, CR LF: two paragraph marks
  EXPECT_EQ(d.End(), 9);
  const int32_t first = d.End() - 1;
  d.Append("Name\tQty\r\n");
  d.Append("Apple\t12\r\n");
  EXPECT_EQ(d.End(), 27);
  EXPECT_EQ(Doc::Columns(d.Convert(first)), 2);
  // Cells 4+3+5+2, a mark per cell and per row: 14 + 4 + 2 = 20 from 8.
  EXPECT_EQ(d.End(), 29);
  const int32_t second = d.End() - 1;
  d.Append("x\ty\r\n");
  EXPECT_EQ(d.End(), 33);
  d.Convert(second);
  EXPECT_EQ(d.End(), 28 + 2 + 2 + 1 + 1);
}

// Latin digits and Japanese text in one family, as in a document that a
// Japanese word processor starts.
TEST_F(DocumentTest, TheFontsServeLatinAndJapaneseTextAlike) {
  servers_.SetInputPath(folder_ / "fonts.txt");
  {
    Doc d(servers_, codec_);
    d.Append("品目 2024\r\n");
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(ReadBack("docx-fonts", folder_ / "fonts.docx"),
              ElementsAreArray({"fonts defaults ascii=游明朝 hAnsi=游明朝 eastAsia=游明朝",
                                "fonts Normal ascii=游明朝 hAnsi=游明朝 eastAsia=游明朝"}));
}

TEST_F(DocumentTest, ShortRowsArePaddedWithEmptyCells) {
  servers_.SetInputPath(folder_ / "uneven.txt");
  {
    Doc d(servers_, codec_);
    d.Append("one\r\n");
    d.Append("a\tb\tc\r\n");
    d.Convert(0);
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(ReadBack("docx", folder_ / "uneven.docx"),
              ElementsAreArray({"table 2 3", "row one||", "row a|b|c", "borders single", "p ",
                                "orientation portrait", "page 210 297", "size 10.5"}));
}

TEST_F(DocumentTest, BlockWithoutRowsMakesAnEmptyTable) {
  Doc d(servers_, codec_);
  d.Append("\r\nT\r\n");
  int32_t before = d.End();
  EXPECT_EQ(Doc::Columns(d.Convert(before - 1)), 0);
  EXPECT_EQ(d.End(), before);
}

TEST_F(DocumentTest, LoneLineBreaksEndParagraphsAndUnholdableCharactersAreDropped) {
  servers_.SetInputPath(folder_ / "breaks.txt");
  {
    Doc d(servers_, codec_);
    d.Append("a\rb\nc\r\n");
    EXPECT_EQ(d.End(), 7);
    d.Append(std::string("bell\x07 and \xEF\xBF\xBF gone\r\n"));
  }
  EXPECT_TRUE(servers_.Shutdown());
  auto lines = ReadBack("docx", folder_ / "breaks.docx");
  EXPECT_THAT(lines, Contains("p a"));
  EXPECT_THAT(lines, Contains("p b"));
  EXPECT_THAT(lines, Contains("p c"));
  EXPECT_THAT(lines, Contains("p bell and  gone"));
}

struct DocRefusal {
  const char* what;
  std::function<void(Doc&)> call;
  const char* description;
};

class DocumentRefusalTest : public DocumentTest, public ::testing::WithParamInterface<DocRefusal> {};

TEST_P(DocumentRefusalTest, RefusesWithADescription) {
  Doc d(servers_, codec_);
  d.Append("a\tb\r\n");
  try {
    GetParam().call(d);
    FAIL() << GetParam().what << " was accepted";
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::OleException);
    EXPECT_THAT(e.message(), HasSubstr(GetParam().description));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DocumentRefusalTest,
    ::testing::Values(
        DocRefusal{"text in the middle", [](Doc& d) { Write(d.Range(0), "Text", AutoArg::Str("x")); }, "Text"},
        DocRefusal{"range past the end",
                   [](Doc& d) { Call(d.doc(), "Range", {AutoArg::Int(0), AutoArg::Int(99)}); }, "文書の外"},
        DocRefusal{"comma separation", [](Doc& d) { d.Convert(0, 2); }, "Separator 2"},
        DocRefusal{"orientation 2",
                   [](Doc& d) { Write(Call(d.doc(), "PageSetup").ToObject(), "Orientation", AutoArg::Int(2)); },
                   "Orientation 2"},
        DocRefusal{"texture 33", [](Doc& d) { Doc::Shade(d.Convert(0), 1, 2, 33); }, "Texture 33"},
        DocRefusal{"a row of 64 fields",
                   [](Doc& d) {
                     d.Append(std::string(63, '\t') + "\r\n");
                     d.Convert(0);
                   },
                   "63 列までです (64 列)"},
        DocRefusal{"cell past the table", [](Doc& d) { Doc::Shade(d.Convert(0), 1, 3, 100); }, "セル (1, 3)"}),
    [](const auto& info) { return TestName(info.param.what); });

TEST_F(DocumentTest, TableOfTheMostColumnsIsWhole) {
  servers_.SetInputPath(folder_ / "wide.txt");
  {
    Doc d(servers_, codec_);
    d.Append(std::string(62, '\t') + "last\r\n");
    EXPECT_EQ(Doc::Columns(d.Convert(0)), 63);
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(ReadBack("docx", folder_ / "wide.docx"), Contains(HasSubstr("last")));
}

}  // namespace
}  // namespace tabelko::office::testing
