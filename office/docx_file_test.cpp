// The WordprocessingML elements of the .docx writer, each compared with the
// XML it must give, element by element.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "office/docx_file.h"
#include "files/output_file.h"
#include "office/tests/office_test_support.h"

namespace tabelko::office {
namespace {

// Single half-point lines on every side and between all cells.
std::string Borders() {
  std::string xml = "<w:tblBorders>";
  for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    xml += std::string("<w:") + side + R"( w:val="single" w:sz="4" w:space="0" w:color="auto"/>)";
  }
  return xml + "</w:tblBorders>";
}

struct ParagraphCase {
  const char* name;
  const char* text;
  const char* xml;
};

void PrintTo(const ParagraphCase& c, std::ostream* os) { *os << c.name; }

class DocxParagraphTest : public ::testing::TestWithParam<ParagraphCase> {};

TEST_P(DocxParagraphTest, GivesItsElement) {
  std::string out = "<before/>";
  AppendParagraph(out, GetParam().text);
  EXPECT_EQ(out, std::string("<before/>") + GetParam().xml);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DocxParagraphTest,
    ::testing::Values(
        ParagraphCase{"Empty", "", "<w:p/>"},
        ParagraphCase{"Plain", "Apple 12", "<w:p><w:r><w:t>Apple 12</w:t></w:r></w:p>"},
        ParagraphCase{"LeadingBlank", " lead", R"(<w:p><w:r><w:t xml:space="preserve"> lead</w:t></w:r></w:p>)"},
        ParagraphCase{"TrailingBlank", "trail ", R"(<w:p><w:r><w:t xml:space="preserve">trail </w:t></w:r></w:p>)"},
        ParagraphCase{"Tabs", "a\tb\t\tc",
                      "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:tab/><w:tab/><w:t>c</w:t></w:r></w:p>"},
        // Each piece between tabs is judged on its own edges.
        ParagraphCase{"BlankNextToATab", "a \tb",
                      R"(<w:p><w:r><w:t xml:space="preserve">a </w:t><w:tab/><w:t>b</w:t></w:r></w:p>)"},
        ParagraphCase{"OnlyATab", "\t", "<w:p><w:r><w:tab/></w:r></w:p>"},
        ParagraphCase{"Markup", "<b>&\"x\"", "<w:p><w:r><w:t>&lt;b&gt;&amp;\"x\"</w:t></w:r></w:p>"},
        ParagraphCase{"Unrepresentable", "bell\x07\xEF\xBF\xBE!", "<w:p><w:r><w:t>bell!</w:t></w:r></w:p>"},
        ParagraphCase{"Japanese", "日本語", "<w:p><w:r><w:t>日本語</w:t></w:r></w:p>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every byte XML text treats apart, at every place of the blocks around it,
// and so in a table cell, whose short text is taken in overlapping words.
TEST(DocxXmlText, EveryBlockStepEscapesAlike) {
  const std::pair<std::string, std::string> pieces[] = {
      {"", ""},          {"&", "&amp;"},   {"<", "&lt;"},    {">", "&gt;"},           {"\x07", ""},
      {"\x1f", ""},      {"\t", "\t"},     {"\n", "\n"},     {"\r", "\r"},            {" ", " "},
      {"\"'", "\"'"},    {"\x7f", "\x7f"}, {"\xc3\xa9", "\xc3\xa9"}, {"\xe6\x97\xa5", "\xe6\x97\xa5"},
      {"\xef\xbf\xbe", ""}, {"\xef\xbf\xbf", ""}, {"\xef\xbc\x84", "\xef\xbc\x84"}, {"\xef\xbf", "\xef\xbf"},
  };
  const std::string ascii = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
  for (const auto& [bytes, xml] : pieces) {
    for (size_t before = 0; before <= 35; ++before) {
      for (size_t after : {0, 1, 7, 8, 9, 15, 16, 17, 33}) {
        const std::string text = ascii.substr(0, before) + bytes + ascii.substr(0, after);
        const std::string expected = "<x>" + ascii.substr(0, before) + xml + ascii.substr(0, after);
        for (AsciiBlocks blocks : {AsciiBlocks::Bytes, AsciiBlocks::Words, AsciiBlocks::Vector}) {
          std::string out = "<x>";
          AppendXmlText(out, text, blocks);
          ASSERT_EQ(out, expected) << static_cast<int>(blocks) << " " << before << "+" << after;
        }
        if (text.empty() || text.find('\t') != std::string::npos || text.front() == ' ' || text.back() == ' ') continue;
        std::string row;
        const std::string_view cells[] = {text};
        AppendTableRow(row, cells, {});
        ASSERT_EQ(row, "<w:tr><w:tc><w:p><w:r><w:t>" + expected.substr(3) + "</w:t></w:r></w:p></w:tc></w:tr>")
            << before << "+" << after;
      }
    }
  }
}

// A line of cells cut at its tabs as the model cuts it: at most |columns|
// cells, the last keeping any tabs beyond, padded with empty ones.
std::vector<std::string_view> CutLine(std::string_view line, uint32_t columns) {
  std::vector<std::string_view> cells;
  size_t from = 0;
  for (size_t tab; cells.size() + 1 < columns && (tab = line.find('\t', from)) != std::string_view::npos;
       from = tab + 1) {
    cells.push_back(line.substr(from, tab - from));
  }
  cells.push_back(line.substr(from));
  cells.resize(columns);
  return cells;
}

// A row made from its line in one pass is the row made from its cells, byte
// for byte, or is left to the cells' way: exactly the lines with an empty
// cell, a blank at a cell's edge or too many cells.
TEST(DocxTableTest, ARowFromItsLineIsTheRowFromItsCells) {
  struct Case {
    std::string line;
    uint32_t columns;
    bool taken;
  };
  std::vector<Case> cases = {
      {"a\tb\tc", 3, true},
      {"apple\t12", 5, true},
      {"a", 1, true},
      {"", 1, false},
      {"a\t\tb", 3, false},
      {"\ta", 2, false},
      {"a\t", 2, false},
      {" a\tb", 2, false},
      {"a \tb", 2, false},
      {"a\t b", 2, false},
      {"a\tb ", 2, false},
      {"a\tb\tc", 2, false},
      {"a b\t\xe6\x97\xa5\xe6\x9c\xac\t<&>\t\x07x\t\xef\xbf\xbe!\t\xef\xbf\tz\xef\xbf\xbf", 8, true},
      {"x\x07\t\x1f\tz", 3, true},
      // Many tabs in one vector block, with bytes to escape between them.
      {"a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm", 13, true},
      {"a\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm", 12, false},
      {"ab\tcd\tef\tgh\tij\tkl&\tmn<o\tpq\x07\trs\ttu\tv\xef\xbf\xbew\txyz0123456789", 14, true},
      {"abcdefghijklmno\tp\tq\t\tr", 5, false},
      {"abcdefghijklmno\tp\tq \tr", 4, false},
  };
  // Every byte XML text treats apart, at every place of the vector blocks,
  // next to a tab on either side.
  const std::string ascii = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
  for (const std::string piece : {"&", "<", ">", "\x07", "\t", " ", "\xef\xbf\xbe", "\xef\xbf", "\xe6\x97\xa5"}) {
    for (size_t before = 0; before <= 35; ++before) {
      for (size_t after : {0, 1, 15, 16, 17, 33}) {
        std::string line = "q";
        line.append(ascii, 0, before).append(piece).append(ascii, 0, after).append("\tz");
        // A blank just before the tab, or an empty cell, sends it the cells' way.
        const bool taken = after > 0 || (piece != " " && piece != "\t");
        cases.push_back({line, 4, taken});
        cases.push_back({std::string("k\t").append(line), 4, taken});
      }
    }
  }
  for (const Case& c : cases) {
    std::string from_cells = "<x>";
    const std::vector<std::string_view> cells = CutLine(c.line, c.columns);
    AppendTableRow(from_cells, cells, {});
    std::string from_line = "<x>";
    ASSERT_EQ(AppendTableLine(from_line, c.line, c.columns), c.taken) << ::testing::PrintToString(c.line);
    ASSERT_EQ(from_line, c.taken ? from_cells : "<x>") << ::testing::PrintToString(c.line);
  }
}

TEST(DocxTableTest, StartGivesBordersAFixedLayoutAndAnEvenGrid) {
  std::string out;
  AppendTableStart(out, 3, 14570);
  EXPECT_EQ(out, std::string(R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/>)") + Borders() +
                     R"(<w:tblLayout w:type="fixed"/><w:tblLook w:val="0000"/></w:tblPr>)"
                     R"(<w:tblGrid><w:gridCol w:w="4856"/><w:gridCol w:w="4856"/><w:gridCol w:w="4856"/></w:tblGrid>)");
}

TEST(DocxTableTest, RowsGiveCellsWithShadingOnlyWhereSet) {
  const std::string_view header[] = {"Name", "Qty"};
  const int16_t shading[] = {100, 1000};
  const std::string_view row[] = {"Apple", ""};
  std::string out;
  AppendTableRow(out, header, shading);
  AppendTableRow(out, row, {});
  EXPECT_EQ(out,
            R"(<w:tr>)"
            R"(<w:tc><w:tcPr><w:shd w:val="pct10" w:color="auto" w:fill="auto"/></w:tcPr>)"
            R"(<w:p><w:r><w:t>Name</w:t></w:r></w:p></w:tc>)"
            R"(<w:tc><w:tcPr><w:shd w:val="solid" w:color="auto" w:fill="auto"/></w:tcPr>)"
            R"(<w:p><w:r><w:t>Qty</w:t></w:r></w:p></w:tc>)"
            R"(</w:tr>)"
            R"(<w:tr><w:tc><w:p><w:r><w:t>Apple</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc></w:tr>)");
}

TEST(DocxSectionTest, GivesAnA4PageInEitherOrientation) {
  std::string portrait, landscape;
  AppendSectionProperties(portrait, false);
  AppendSectionProperties(landscape, true);
  const std::string margins =
      R"(<w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134" w:header="720" w:footer="720" w:gutter="0"/>)";
  EXPECT_EQ(portrait, R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)" + margins + "</w:sectPr>");
  EXPECT_EQ(landscape, R"(<w:sectPr><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>)" + margins + "</w:sectPr>");
}

TEST(DocxStylesTest, GivesTheDefaultsAndNormalStylesInTheDocumentsSize) {
  const std::string run =
      R"(<w:rPr><w:rFonts w:ascii="游明朝" w:eastAsia="游明朝" w:hAnsi="游明朝"/>)"
      R"(<w:sz w:val="18"/><w:szCs w:val="18"/><w:lang w:val="en-US" w:eastAsia="ja-JP"/></w:rPr>)";
  EXPECT_EQ(StylesPart(18),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
            R"(<w:docDefaults><w:rPrDefault>)" +
                run +
                R"(</w:rPrDefault>)"
                R"(<w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)"
                R"(</w:docDefaults>)"
                R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>)" +
                run +
                R"(</w:style>)"
                R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>)"
                R"(<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>)"
                R"(<w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/>)"
                R"(</w:tblCellMar></w:tblPr></w:style>)"
                R"(</w:styles>)");
}

// A paragraph or a cell too long to be made at once is made a piece at a
// time, into the elements it would have given at once.
TEST(DocxStreamTest, LongTextGivesTheElementsOfShortText) {
  testing::ScratchFolder folder;
  // Pieces end inside characters of two and three bytes, U+FFFE and markup.
  std::string text;
  while (text.size() < 800000) text += "ab\u00e9\u65e5\xEF\xBF\xBE<&> ";
  const std::string paragraph = " " + text + "\t\t" + text + " \tend";
  const std::string_view cells[] = {text, "", "short"};
  const int16_t shading[] = {100, 0, 1000};
  const std::string path = folder / "long.docx";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  DocxStream stream(fd, [] { return 21; });
  ASSERT_TRUE(stream.Paragraph(paragraph).ok());
  ASSERT_TRUE(stream.TableStart(3, false).ok());
  ASSERT_TRUE(stream.TableRow(cells, shading).ok());
  ASSERT_TRUE(stream.TableRow(cells, {}).ok());
  ASSERT_TRUE(stream.TableEnd().ok());
  ASSERT_TRUE(stream.Close(false).ok());
  const Status whole = CheckDocx(stream.handed(), fd);
  EXPECT_TRUE(whole.ok()) << whole.reason();
  ::close(fd);
  std::string xml;
  for (const std::string& line : testing::CommandLines(
           "/usr/bin/python3 -c 'import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1])"
           ".read(\"word/document.xml\").decode())' '" + path + "'")) {
    xml += line + "\n";
  }
  std::string made_at_once;
  AppendParagraph(made_at_once, paragraph);
  EXPECT_TRUE(xml.find(made_at_once) != std::string::npos);
  made_at_once.clear();
  AppendTableRow(made_at_once, cells, shading);
  AppendTableRow(made_at_once, cells, {});
  EXPECT_TRUE(xml.find(made_at_once + "</w:tbl>") != std::string::npos);
}

// The document part goes into the file behind the small parts as they are
// when its first bytes come; a font size set later changes the styles part
// in front of it, and the file comes out as if the size had been set first.
TEST(DocxStreamTest, AFontSizeSetLateGivesTheFileOfOneSetFirst) {
  testing::ScratchFolder folder;
  // Against the first guess's 21 half points, their styles parts deflate
  // one byte shorter, as long and one byte longer (zlib 1.2.13).
  for (const int late : {18, 22, 1001}) {
    std::vector<uintmax_t> sizes;
    for (const bool set_first : {true, false}) {
      const std::string path = folder / ((set_first ? "first-" : "late-") + std::to_string(late) + ".docx");
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      int font = set_first ? late : 21;
      DocxStream stream(fd, [&font] { return font; });
      const std::string_view cells[] = {"a cell", "another cell with more text in it"};
      ASSERT_TRUE(stream.TableStart(2, false).ok());
      for (int row = 0; row < 12000; ++row) ASSERT_TRUE(stream.TableRow(cells, {}).ok());
      ASSERT_TRUE(stream.TableEnd().ok());
      font = late;
      ASSERT_TRUE(stream.Close(false).ok());
      const Status whole = CheckDocx(stream.handed(), fd);
      EXPECT_TRUE(whole.ok()) << whole.reason();
      ::close(fd);
      EXPECT_THAT(testing::CommandLines("/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                                        "print(z.testzip()); print(z.read(\"word/styles.xml\").decode()"
                                        ".count(\"<w:sz w:val=\\\"" + std::to_string(late) + "\\\"/>\"))' '" +
                                        path + "'"),
                  ::testing::ElementsAre("None", "2"));
      sizes.push_back(std::filesystem::file_size(path));
    }
    EXPECT_EQ(sizes[0], sizes[1]) << late;
  }
}

// The written file is read back and must hold the paragraphs, tables, rows
// and cells its stream was handed: one handed more is refused.
TEST(CheckDocxTest, ReadsTheFileBackAgainstWhatItsStreamWasHanded) {
  testing::ScratchFolder folder;
  int fd = ::open((folder / "d.docx").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  DocumentModel* model = nullptr;
  auto stream = std::make_shared<DocxStream>(fd, [&model] { return model->font_half_points(); });
  DocumentModel doc(stream, folder.path());
  model = &doc;
  doc.InsertAtEnd(u"Title\r\nName\tQty\r\nApple\t3\r\n");
  ASSERT_EQ(doc.ConvertToTable(7), 0);
  doc.InsertAtEnd(u"after\r\n");
  ASSERT_TRUE(doc.Finish().ok());
  ASSERT_TRUE(stream->Close(doc.landscape()).ok());
  Status whole = CheckDocx(stream->handed(), fd);
  EXPECT_TRUE(whole.ok()) << whole.reason();
  DocxStream::Handed more = stream->handed();  // one more table of a row of two cells
  ++more.tables;
  ++more.rows;
  more.cells += 2;
  EXPECT_EQ(CheckDocx(more, fd).reason(), "word/document.xml の <w:p> が 7 個あります (書き込んだのは 9 個)");
  ::close(fd);
}

}  // namespace
}  // namespace tabelko::office
