// The document server driven with the document writer's own call sequences,
// its character positions checked call by call and its file read back with
// python-docx.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
using ::testing::IsEmpty;

// Makes the document writer's calls, in its order.
class DocWriter {
 public:
  DocWriter(OfficeServers& servers, const TextCodec& codec, bool show, bool portrait) {
    app_ = AutoHandle(servers.Create("Word.Application"), &codec);
    Write(app_, "Visible", AutoArg::Bool(show));
    AutoHandle docs = Call(app_, "Documents").ToObject();
    doc_ = Call(docs, "Add").ToObject();
    AutoHandle font = Call(Call(doc_, "Range").ToObject(), "Font").ToObject();
    Write(font, "Size", AutoArg::Int(9));
    Write(Call(doc_, "PageSetup").ToObject(), "Orientation", AutoArg::Int(portrait ? 0 : 1));
  }

  int32_t End() { return Call(Call(doc_, "Range").ToObject(), "End").ToInteger(); }
  void InsertAtEnd(const std::string& text) {
    int32_t e = End();
    AutoHandle range = Call(doc_, "Range", {AutoArg::Value(Variant::Int32(e - 1))}).ToObject();
    Write(range, "Text", AutoArg::Str(text));
  }
  void Begin(const char* title) {
    if (title) InsertAtEnd(std::string("\r\n") + title + "\r\n");
    table_start_ = End() - 1;
  }
  void Row(const std::string& joined) { InsertAtEnd(joined + "\r\n"); }
  /// The block conversion; the number of columns when the header is shaded.
  int32_t Convert(bool shade) {
    AutoHandle range = Call(doc_, "Range", {AutoArg::IntRef(table_start_)}).ToObject();
    table_ = Call(range, "ConvertToTable", {AutoArg::Int(1).Named("Separator"), AutoArg::Int(0).Named("Format")})
                 .ToObject();
    if (!shade) return 0;
    int32_t n = Call(Call(table_, "Columns").ToObject(), "Count").ToInteger();
    for (int32_t c = 1; c <= n; ++c) {
      AutoHandle shading = Call(Call(table_, "Cell", {AutoArg::Int(1), AutoArg::Int(c)}).ToObject(), "Shading").ToObject();
      Write(shading, "Texture", AutoArg::Int(100));
    }
    return n;
  }
  void Show() { Write(app_, "Visible", AutoArg::Bool(true)); }
  void Release() {
    table_.Clear();
    doc_.Clear();
    app_.Clear();
  }
  AutoHandle& doc() { return doc_; }

 private:
  AutoHandle app_, doc_, table_;
  int32_t table_start_ = 0;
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
  DocWriter w(servers_, codec_, true, false);
  EXPECT_EQ(w.End(), 1);  // the final paragraph mark alone
  w.Begin("List A");     // CR LF, 6 characters, CR LF: two paragraph marks
  EXPECT_EQ(w.End(), 9);
  w.Row("Name\tQty");
  w.Row("Apple\t12");
  EXPECT_EQ(w.End(), 27);
  w.Convert(true);
  // Cells 4+3+5+2, a mark per cell and per row: 14 + 4 + 2 = 20 from 8.
  EXPECT_EQ(w.End(), 29);
  w.Begin(nullptr);
  w.Row("x\ty");
  EXPECT_EQ(w.End(), 33);
  w.Convert(true);
  EXPECT_EQ(w.End(), 28 + 2 + 2 + 1 + 1);
}

TEST_F(DocumentTest, WorkedExampleGivesTitledShadedTablesInLandscape) {
  servers_.SetInputPath(folder_ / "list.txt");
  {
    DocWriter w(servers_, codec_, true, false);
    w.Begin("List A");
    w.Row("Name\tQty");
    w.Row("Apple\t12");
    EXPECT_EQ(w.Convert(true), 2);
    w.Begin(nullptr);
    w.Row("x\ty");
    w.Row("日本語\t<&>");
    w.Convert(true);
    w.Release();
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(host_.messages, IsEmpty());
  ASSERT_THAT(host_.opened, ElementsAre(folder_ / "list.docx"));
  EXPECT_THAT(ReadBack("docx", folder_ / "list.docx"),
              ElementsAreArray({"p ", "p List A",
                                "table 2 2", "row Name|Qty", "shade 1 1 pct10", "shade 1 2 pct10", "row Apple|12",
                                "borders single",
                                "table 2 2", "row x|y", "shade 1 1 pct10", "shade 1 2 pct10", "row 日本語|<&>",
                                "borders single",
                                "p ",
                                "orientation landscape", "page 297 210", "size 9.0"}));
}

TEST_F(DocumentTest, UnevenRowsArePaddedAndUnshadedBlocksStayPlainInPortrait) {
  servers_.SetInputPath(folder_ / "uneven.txt");
  {
    DocWriter w(servers_, codec_, false, true);
    w.Begin("");
    w.Row("one");
    w.Row("a\tb\tc");
    w.Convert(false);
    w.Release();
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(host_.opened, IsEmpty());
  EXPECT_THAT(ReadBack("docx", folder_ / "uneven.docx"),
              ElementsAreArray({"p ", "p ", "table 2 3", "row one||", "row a|b|c", "borders single", "p ",
                                "orientation portrait", "page 210 297", "size 9.0"}));
}

TEST_F(DocumentTest, BlockWithoutRowsMakesAnEmptyTable) {
  DocWriter w(servers_, codec_, false, false);
  w.Begin("T");
  int32_t before = w.End();
  EXPECT_EQ(w.Convert(true), 0);
  EXPECT_EQ(w.End(), before);
}

TEST_F(DocumentTest, LoneLineBreaksEndParagraphsAndUnholdableCharactersAreDropped) {
  servers_.SetInputPath(folder_ / "breaks.txt");
  {
    DocWriter w(servers_, codec_, false, true);
    w.InsertAtEnd("a\rb\nc\r\n");
    EXPECT_EQ(w.End(), 7);
    w.InsertAtEnd(std::string("bell\x07 and \xEF\xBF\xBF gone\r\n"));
    w.Release();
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
  std::function<void(DocWriter&)> call;
  const char* description;
};

class DocumentRefusalTest : public DocumentTest, public ::testing::WithParamInterface<DocRefusal> {};

TEST_P(DocumentRefusalTest, RefusesWithADescription) {
  DocWriter w(servers_, codec_, false, false);
  w.Row("a\tb");
  try {
    GetParam().call(w);
    FAIL() << GetParam().what << " was accepted";
  } catch (const AppError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::OleException);
    EXPECT_THAT(e.message(), HasSubstr(GetParam().description));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DocumentRefusalTest,
    ::testing::Values(
        DocRefusal{"text in the middle",
                   [](DocWriter& w) { Write(Call(w.doc(), "Range", {AutoArg::Int(0)}).ToObject(), "Text", AutoArg::Str("x")); },
                   "Text"},
        DocRefusal{"range past the end",
                   [](DocWriter& w) { Call(w.doc(), "Range", {AutoArg::Int(0), AutoArg::Int(99)}); }, "文書の外"},
        DocRefusal{"comma separation",
                   [](DocWriter& w) {
                     Call(Call(w.doc(), "Range", {AutoArg::Int(0)}).ToObject(), "ConvertToTable",
                          {AutoArg::Int(2).Named("Separator"), AutoArg::Int(0).Named("Format")});
                   },
                   "Separator 2"},
        DocRefusal{"orientation 2",
                   [](DocWriter& w) { Write(Call(w.doc(), "PageSetup").ToObject(), "Orientation", AutoArg::Int(2)); },
                   "Orientation 2"},
        DocRefusal{"texture 33",
                   [](DocWriter& w) {
                     AutoHandle table = Call(Call(w.doc(), "Range", {AutoArg::Int(0)}).ToObject(), "ConvertToTable",
                                             {AutoArg::Int(1).Named("Separator"), AutoArg::Int(0).Named("Format")})
                                            .ToObject();
                     AutoHandle cell = Call(table, "Cell", {AutoArg::Int(1), AutoArg::Int(2)}).ToObject();
                     Write(Call(cell, "Shading").ToObject(), "Texture", AutoArg::Int(33));
                   },
                   "Texture 33"},
        DocRefusal{"a row of 64 fields",
                   [](DocWriter& w) {
                     w.Row(std::string(63, '\t'));
                     Call(Call(w.doc(), "Range", {AutoArg::Int(0)}).ToObject(), "ConvertToTable",
                          {AutoArg::Int(1).Named("Separator"), AutoArg::Int(0).Named("Format")});
                   },
                   "63 列までです (64 列)"},
        DocRefusal{"cell past the table",
                   [](DocWriter& w) {
                     AutoHandle table = Call(Call(w.doc(), "Range", {AutoArg::Int(0)}).ToObject(), "ConvertToTable",
                                             {AutoArg::Int(1).Named("Separator"), AutoArg::Int(0).Named("Format")})
                                            .ToObject();
                     Call(table, "Cell", {AutoArg::Int(1), AutoArg::Int(3)});
                   },
                   "セル (1, 3)"}),
    [](const auto& info) { return TestName(info.param.what); });

TEST_F(DocumentTest, TableOfTheMostColumnsIsWhole) {
  servers_.SetInputPath(folder_ / "wide.txt");
  {
    DocWriter w(servers_, codec_, false, false);
    w.Begin(nullptr);
    w.Row(std::string(62, '\t') + "last");
    EXPECT_EQ(w.Convert(true), 63);
    w.Release();
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(ReadBack("docx", folder_ / "wide.docx"), Contains(HasSubstr("last")));
}

TEST_F(DocumentTest, SecondRunOverwritesNothing) {
  servers_.SetInputPath(folder_ / "doc.txt");
  for (int run = 0; run < 2; ++run) {
    DocWriter w(servers_, codec_, false, true);
    w.Row(run == 0 ? "first" : "second");
    w.Release();
  }
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(folder_.Entries(), ElementsAre("doc (2).docx", "doc.docx"));
  EXPECT_THAT(SavedPaths(servers_), ElementsAre(folder_ / "doc.docx", folder_ / "doc (2).docx"));
  EXPECT_THAT(ReadBack("docx", folder_ / "doc.docx"), Contains("p first"));
}

}  // namespace
}  // namespace tabelko::office::testing
