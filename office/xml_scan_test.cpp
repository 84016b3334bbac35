#include "office/xml_scan.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "office/tests/reference_xml.h"

namespace tabelko::office::testing {
namespace {

using Fault = XmlScan::Fault;

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// |xml| scanned in pieces of |piece| bytes: the fault found.
Fault Scanned(const std::string& xml, size_t piece = 1 << 16) {
  XmlScan scan("part", nullptr);
  for (size_t at = 0; at < xml.size(); at += piece) scan.Feed(std::string_view(xml).substr(at, piece));
  (void)scan.Finish();
  return scan.fault();
}

TEST(XmlScanTest, TakesWhatTheServersWriteAndRefusesEachDamage) {
  struct Case {
    const char* what;
    std::string body;  ///< after the declaration
    Fault fault;
  } cases[] = {
      {"whole", R"(<a x="1" y='&lt;&#x41;&#66;'><b/>t&amp;&quot;<c z=">"></c> ok] > 日本</a>)", Fault::kNone},
      {"blanks in tags", "<a\n x = \"1\"\t><b /></a >", Fault::kNone},
      {"cut in a tag", "<a><b", Fault::kCut},
      {"cut in the text", "<a>text", Fault::kCut},
      {"cut in a character", "<a>\xE6\x97", Fault::kCut},
      {"no root at all", "", Fault::kCut},
      {"a tag that never closes", "<a><b</a>", Fault::kMarkup},
      {"< in an attribute value", "<a x=\"<\"/>", Fault::kMarkup},
      {"a value without quotes", "<a x=1/>", Fault::kMarkup},
      {"attributes not apart", "<a x=\"1\"y=\"2\"/>", Fault::kMarkup},
      {"an attribute twice", "<a x=\"1\" x=\"2\"/>", Fault::kMarkup},
      {"a name that cannot start one", "<a><1/></a>", Fault::kMarkup},
      {"an entity never declared", "<a>&nbsp;</a>", Fault::kMarkup},
      {"a bare ampersand", "<a>A & B</a>", Fault::kMarkup},
      {"]]> in text", "<a>]]></a>", Fault::kMarkup},
      {"ends crossed", "<a><b></a></b>", Fault::kNesting},
      {"an end of a longer name", "<a><bc></b></bc></a>", Fault::kNesting},
      {"an end nothing opened", "<a></a></a>", Fault::kAfterEnd},
      {"text after the root", "<a/>x", Fault::kAfterEnd},
      {"a second root", "<a/><a/>", Fault::kAfterEnd},
      {"not UTF-8", "<a>\xC3\x28</a>", Fault::kEncoding},
      {"an overlong form", "<a>\xC0\xAF</a>", Fault::kEncoding},
      {"a surrogate", "<a>\xED\xA0\x80</a>", Fault::kEncoding},
      {"past U+10FFFF", "<a>\xF4\x90\x80\x80</a>", Fault::kEncoding},
      {"a control character", "<a>\x01</a>", Fault::kCharacter},
      {"one in a value", "<a x=\"\x1F\"/>", Fault::kCharacter},
      {"U+FFFE", "<a>\xEF\xBF\xBE</a>", Fault::kCharacter},
      {"U+FFFF in a value", "<a x=\"\xEF\xBF\xBF\"/>", Fault::kCharacter},
      {"one referred to", "<a>&#0;</a>", Fault::kCharacter},
      {"a comment", "<a><!-- x --></a>", Fault::kUnusual},
      {"a processing instruction", "<a><?pi x?></a>", Fault::kUnusual},
      {"a name beyond ASCII", "<a><\xC3\xA9/></a>", Fault::kUnusual},
      {"a line end after the root", "<a/>\n", Fault::kUnusual},
  };
  for (const Case& c : cases) {
    const std::string xml = kHead + c.body;
    for (size_t piece : {size_t{1}, size_t{3}, size_t{1} << 16}) {
      EXPECT_EQ(Scanned(xml, piece), c.fault) << c.what << ", pieces of " << piece;
      EXPECT_EQ(Disagreement("part", xml, nullptr, piece, true), "") << c.what;
    }
  }
  EXPECT_EQ(Scanned("<?xml version=\"1.0\"?><a/>"), Fault::kUnusual) << "another declaration";
}

// What a reader must hold: the counted elements and the last cell's reference.
TEST(XmlScanTest, CountsTheElementsWrittenAndKeepsTheLastValue) {
  PartExpectation written{.part = "sheet",
                          .counts = {{"row", 2}, {"c", 3}},
                          .last_element = "c",
                          .last_attribute = "r",
                          .last_value = "B3"};
  const std::string sheet = kHead + R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"/>)"
                                    R"(</row><row r="3"><cols/><c t="n" r="B&#51;"/></row></sheetData></worksheet>)";
  XmlScan scan("sheet", &written);
  scan.Feed(sheet);
  ASSERT_TRUE(scan.Finish().ok());
  EXPECT_TRUE(scan.Compare().ok()) << scan.Compare().reason();
  EXPECT_EQ(Disagreement("sheet", sheet, &written, 5, false), "");
  written.counts[1].second = 4;
  EXPECT_EQ(scan.Compare().reason(), "sheet の <c> が 3 個あります (書き込んだのは 4 個)");

  // A value's line ends and tabs are blanks to a reader, a CR LF one blank;
  // a character referred to stays as it is.
  written.counts = {};
  for (const std::string value : {"B\r\n3\t\n", "B\r\r3&#10;", "\n&#9;"}) {
    const std::string cell = kHead + "<c r=\"" + value + "\"/>";
    EXPECT_EQ(Disagreement("sheet", cell, &written, 1, false), "") << value;
    EXPECT_EQ(Disagreement("sheet", cell, &written, 1 << 16, false), "") << value;
  }
}

// Tags whose names were met before are read a word at a time where the
// piece holds them whole: the same damage is found there, and the counts
// and the last value are the same, whatever the pieces.
TEST(XmlScanTest, ReadsRepeatedTagsAtOnceAndStillFindsTheirDamage) {
  std::string good;
  for (int i = 0; i < 8; ++i) good += R"(<row r="1"><c r="A1" t="s"><v>12</v></c><c r="B1"><is><t>x y</t></is></c></row>)";
  struct Case {
    const char* what;
    std::string tags;
    Fault fault;
  } cases[] = {
      {"sound", R"(<row r="2"><c r="A2" t='s'/></row>)", Fault::kNone},
      {"an attribute twice", R"(<row r="2"><c r="A2" r="A3"/></row>)", Fault::kMarkup},
      {"attributes not apart", R"(<row r="2"><c r="A2"t="s"/></row>)", Fault::kMarkup},
      {"< in a value", R"(<row r="2"><c r="A<"/></row>)", Fault::kMarkup},
      {"a value without quotes", R"(<row r=2></row>)", Fault::kMarkup},
      {"a control character in a value", "<row r=\"\x01\"></row>", Fault::kCharacter},
      {"a name cut by a character beyond ASCII", "<row r=\"2\"><c\xC3\xA9/></row>", Fault::kUnusual},
      {"an end of a longer name", R"(<row r="2"><c></cc></row>)", Fault::kNesting},
      {"an end of a shorter name", R"(<row r="2"><is></i></row>)", Fault::kNesting},
      {"ends crossed", R"(<row r="2"><c><v></c></v></row>)", Fault::kNesting},
  };
  for (const Case& c : cases) {
    const std::string xml = kHead + "<sheetData>" + good + c.tags + good + "</sheetData>";
    for (size_t piece : {size_t{5}, size_t{64}, size_t{1} << 16}) {
      EXPECT_EQ(Scanned(xml, piece), c.fault) << c.what << ", pieces of " << piece;
      EXPECT_EQ(Disagreement("part", xml, nullptr, piece, true), "") << c.what;
    }
  }
  // Names that begin as the counted ones do are not counted, nor is an
  // attribute that begins as the last value's.
  PartExpectation written{.part = "sheet",
                          .counts = {{"row", 17}, {"c", 34}},
                          .last_element = "c",
                          .last_attribute = "r",
                          .last_value = "B1"};
  const std::string sheet = kHead + "<sheetData>" + good +
                            R"(<row r="2"><c r="A2" t='s'/><cx r="Z9"/><c rr="Z9" r="A3"/></row><rows/>)" + good +
                            "</sheetData>";
  for (size_t piece : {size_t{1}, size_t{33}, size_t{100}, size_t{1} << 16}) {
    XmlScan scan("sheet", &written);
    for (size_t at = 0; at < sheet.size(); at += piece) scan.Feed(std::string_view(sheet).substr(at, piece));
    ASSERT_TRUE(scan.Finish().ok()) << piece;
    EXPECT_TRUE(scan.Compare().ok()) << scan.Compare().reason() << ", pieces of " << piece;
    EXPECT_EQ(Disagreement("sheet", sheet, &written, piece, false), "") << piece;
  }
}

// However a part is cut, the scanner finds it, where the parser does.
TEST(XmlScanTest, RefusesAPartCutAnywhere) {
  const PartExpectation* body = LargePartNames("word/document.xml");
  const std::string document =
      kHead + R"(<w:document xmlns:w="x"><w:body><w:p><w:r><w:t xml:space="preserve"> 日本 &amp; </w:t></w:r></w:p>)"
              R"(<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:sectPr/></w:body></w:document>)";
  ASSERT_EQ(Scanned(document), Fault::kNone);
  for (size_t length = 0; length < document.size(); ++length) {
    const std::string cut = document.substr(0, length);
    EXPECT_NE(Scanned(cut, 7), Fault::kNone) << length;
    EXPECT_EQ(Disagreement("word/document.xml", cut, body, 7, false), "") << length;
  }
}

// What a scan found: the fault, the message with its line and column, the
// counts, the last value.
struct Found {
  Fault fault;
  std::string reason;
  std::vector<uint64_t> counts;
  std::string last;
  bool operator==(const Found&) const = default;
};
void PrintTo(const Found& found, std::ostream* out) {
  *out << "fault " << static_cast<int>(found.fault) << " \"" << found.reason << "\" counts";
  for (uint64_t count : found.counts) *out << " " << count;
  *out << " last \"" << found.last << "\"";
}

Found ScannedWhole(const std::string& xml, size_t piece, const PartExpectation* expected,
                   std::string_view name = "word/document.xml") {
  XmlScan scan(name, expected);
  for (size_t at = 0; at < xml.size(); at += piece) scan.Feed(std::string_view(xml).substr(at, piece));
  const Status status = scan.Finish();
  return {scan.fault(), status.ok() ? "" : status.reason(), scan.counts(), std::string(scan.last_value())};
}

std::string Cell(const std::string& text) { return "<w:tc><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>"; }
std::string Row(int cells) {
  std::string row = "<w:tr>";
  for (int i = 0; i < cells; ++i) row += Cell(std::to_string(i * 7) + (i % 3 == 0 ? "日本" : "x y"));
  return row + "</w:tr>";
}
std::string Body(const std::string& rows) {
  return kHead + R"(<w:document xmlns:w="x"><w:body><w:tbl>)" + rows + "</w:tbl><w:sectPr/></w:body></w:document>";
}

// The markup between two texts, met again, is read at once from what it did
// the first time: where the same bytes meet other open elements, differ in
// their last byte or are cut between pieces, what is found is what reading
// them tag by tag finds.  Pieces of one byte hold no run whole: they are
// the measure.
TEST(XmlScanTest, ReadsMarkupMetBeforeAtOnceAndFindsWhatItFindsTagByTag) {
  const std::string good = Row(4) + Row(4) + Row(4);
  struct Case {
    const char* what;
    std::string rows;
    Fault fault;
  } cases[] = {
      {"sound", Row(4), Fault::kNone},
      {"a run closing another element than it did",
       "<w:tr><w:tcx><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>" + Cell("b") + "</w:tr>", Fault::kNesting},
      {"the same after a run met again",
       "<w:tr>" + Cell("a") + "<w:tcx><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc>" + Cell("c") + "</w:tr>",
       Fault::kNesting},
      {"a run closing one more than is open here", "<w:tr><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>" + Cell("b"),
       Fault::kNesting},
      {"a run whose last byte differs: still sound",
       "<w:tr>" + Cell("a") + "<w:tc><w:p><w:r><w:t x=\"1\">b</w:t></w:r></w:p></w:tc></w:tr>", Fault::kNone},
      {"a run whose last byte differs: a tag not closed",
       "<w:tr>" + Cell("a") + "<w:tc><w:p><w:r><w:t<b</w:t></w:r></w:p></w:tc></w:tr>", Fault::kMarkup},
      {"a run whose last name differs", "<w:tr>" + Cell("a") + "<w:tc><w:p><w:r><w:u>b</w:t></w:r></w:p></w:tc></w:tr>",
       Fault::kNesting},
      {"a run holding a line end", "<w:tr>" + Cell("a") + "<w:tc>\n<w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr>",
       Fault::kNone},
      {"a fault after line ends in runs",
       "<w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r>\n</w:p></w:tc><w:tc><w:p><w:r><w:t>a</w:t></w:r>\n</w:p></w:tc>"
       "<w:tc><w:p><w:r><w:t>a</w:t></w:r>\n</w:p></w:tc><w:tc><w:p>\x01",
       Fault::kCharacter},
      {"a forbidden byte in a text between runs", "<w:tr>" + Cell("a\x1F") + "</w:tr>", Fault::kCharacter},
      {"bytes not UTF-8 in a text between runs", "<w:tr>" + Cell("\xE6\x97") + "</w:tr>", Fault::kEncoding},
      {"cut after runs met again", Row(2) + "<w:tr>" + Cell("a") + "<w:tc><w:p><w:r><w:t>", Fault::kCut},
  };
  const PartExpectation* body = LargePartNames("word/document.xml");
  for (const Case& c : cases) {
    const std::string xml = c.fault == Fault::kCut ? Body(good).substr(0, Body(good).find("</w:tbl>")) + c.rows
                                                   : Body(good + c.rows + good);
    const Found measure = ScannedWhole(xml, 1, body);
    EXPECT_EQ(measure.fault, c.fault) << c.what;
    for (size_t piece = 2; piece <= xml.size(); ++piece) {
      ASSERT_EQ(ScannedWhole(xml, piece, body), measure) << c.what << ", pieces of " << piece;
    }
    for (size_t piece : {size_t{1}, size_t{17}, size_t{1} << 16}) {
      EXPECT_EQ(Disagreement("word/document.xml", xml, body, piece, true), "") << c.what;
    }
  }
}

TEST(XmlScanTest, CountsWhatRunsMetAgainHold) {
  // Cells, rows and the table opened and closed by runs read at once, in
  // pieces of every size: the counts are the tags written.
  std::string rows;
  for (int i = 0; i < 12; ++i) rows += Row(5);
  const std::string two_tables = kHead + R"(<w:document xmlns:w="x"><w:body><w:tbl>)" + rows + "</w:tbl><w:p/><w:tbl>" +
                                 rows + "</w:tbl><w:sectPr/></w:body></w:document>";
  const PartExpectation* body = LargePartNames("word/document.xml");
  for (size_t piece = 1; piece <= two_tables.size(); piece += piece < 64 ? 1 : 37) {
    const Found found = ScannedWhole(two_tables, piece, body);
    ASSERT_EQ(found.fault, Fault::kNone) << piece;
    EXPECT_EQ(found.counts, (std::vector<uint64_t>{2 * 12 * 5 + 1, 2, 2 * 12, 2 * 12 * 5})) << piece;
  }
  EXPECT_EQ(Disagreement("word/document.xml", two_tables, body, 1 << 16, false), "");

  // A run that opens more than it closes, met again and again, may not take
  // the open elements past what the scanner allows, as it may not tag by tag.
  std::string deep = kHead + "<w:document><w:t>x";
  for (int i = 0; i < 80; ++i) deep += "</w:t><w:r xml:space=\"1\"><w:t>x";
  const Found measure = ScannedWhole(deep, 1, nullptr);
  EXPECT_EQ(measure.fault, Fault::kUnusual);
  for (size_t piece : {size_t{64}, size_t{333}, size_t{1} << 16}) EXPECT_EQ(ScannedWhole(deep, piece, nullptr), measure);
}

// |xml| fed in two pieces, cut at |at|.
Found ScannedInTwo(const std::string& xml, size_t at, const PartExpectation* expected) {
  XmlScan scan("word/document.xml", expected);
  scan.Feed(std::string_view(xml).substr(0, at));
  scan.Feed(std::string_view(xml).substr(at));
  const Status status = scan.Finish();
  return {scan.fault(), status.ok() ? "" : status.reason(), scan.counts(), std::string(scan.last_value())};
}

// A table's cells and row ends are read in one loop once met: the texts
// between them, plain or not, and the run after the cells (the row end).
// Wherever a text breaks the pattern, a run is cut between pieces or
// another run stands in the middle, what is found is what reading tag by
// tag finds, and what the parser finds.
TEST(XmlScanTest, ReadsATablesCellsAndRowEndsInOneLoopAndFindsWhatItFindsTagByTag) {
  auto row = [](const std::vector<std::string>& texts) {
    std::string xml = "<w:tr>";
    for (const std::string& text : texts) xml += Cell(text);
    return xml + "</w:tr>";
  };
  const std::vector<std::string> plain = {"ab", "\xE6\x97\xA5\xE6\x9C\xAC", "12.5", "x y z", "\xE3\x82\xBD"};
  std::string good;
  for (int i = 0; i < 4; ++i) good += row(plain);
  const PartExpectation* body = LargePartNames("word/document.xml");
  auto same_as_tag_by_tag = [&](const std::string& xml, const std::string& what) {
    const Found measure = ScannedWhole(xml, 1, body);
    for (size_t piece : {size_t{5}, size_t{48}, size_t{1} << 16}) {
      EXPECT_EQ(ScannedWhole(xml, piece, body), measure) << what << ", pieces of " << piece;
    }
    EXPECT_EQ(Disagreement("word/document.xml", xml, body, 1 << 16, true), "") << what;
    return measure.fault;
  };

  // Each text in every place of a row: first (after a row end), middle, last (before one).
  struct Text {
    const char* what;
    std::string text;
    Fault fault;
  } texts[] = {
      {"empty", "", Fault::kNone},
      {"three-byte characters at the edges of the fast range",
       "\xE1\x80\x80\xEC\xBF\xBF\xEE\x80\x80\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBD", Fault::kNone},
      {"two- and four-byte characters", "\xC3\xA9\xF0\x9F\x98\x80\xF4\x8F\xBF\xBD", Fault::kNone},
      {"a reference and a tab", "a&amp;b\tc&#x3042;", Fault::kNone},
      {"a line end", "a\r\nb", Fault::kNone},
      {"a greater-than sign", "a>b", Fault::kNone},
      {"]]>", "a]]>b", Fault::kMarkup},
      {"a control character", "ab\x01", Fault::kCharacter},
      {"a bare ampersand", "a&b", Fault::kMarkup},
      {"a surrogate", "\xED\xA0\x80", Fault::kEncoding},
      {"U+FFFE", "\xEF\xBF\xBE", Fault::kCharacter},
      {"an overlong character", "\xE0\x80\x80", Fault::kEncoding},
      {"a character cut short", "\xE3\x81" "a", Fault::kEncoding},
      {"a stray continuation byte", "\xE3\x81\x82\x80", Fault::kEncoding},
      {"a lead byte before the tag", "ab\xE3", Fault::kEncoding},
  };
  for (const Text& t : texts) {
    for (size_t place = 0; place < plain.size(); ++place) {
      std::vector<std::string> cells = plain;
      cells[place] = t.text;
      const std::string what = std::string(t.what) + " in cell " + std::to_string(place);
      EXPECT_EQ(same_as_tag_by_tag(Body(good + row(cells) + good), what), t.fault) << what;
    }
  }

  // Other runs among the cells and row ends.
  struct Run {
    const char* what;
    std::string rows;
    Fault fault;
  } runs[] = {
      {"a shorter row", row({"a", "b"}), Fault::kNone},
      {"a row of one cell", row({"a"}), Fault::kNone},
      {"a cell with two paragraphs",
       "<w:tr>" + Cell("a") + "<w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc>" +
           Cell("d") + "</w:tr>",
       Fault::kNone},
      {"a new table between rows", row(plain) + "</w:tbl><w:p/><w:tbl>" + row(plain), Fault::kNone},
      {"a row end closing another name", "<w:tr>" + Cell("a") + Cell("b") + "</w:tx>" + row(plain), Fault::kNesting},
      {"a row end closing a cell", "<w:tr>" + Cell("a") + Cell("b") + "</w:tc>" + row(plain), Fault::kNesting},
      {"a row end where no row is open", "</w:tbl><w:tbl>" + Cell("a") + Cell("b") + "</w:tr>" + row(plain),
       Fault::kNesting},
      {"a row without its end", "<w:tr>" + Cell("a") + Cell("b") + row(plain), Fault::kNesting},
      {"a cell without its paragraph's end",
       "<w:tr>" + Cell("a") + "<w:tc><w:p><w:r><w:t>b</w:t></w:r></w:tc>" + Cell("c") + "</w:tr>", Fault::kNesting},
  };
  for (const Run& r : runs) {
    EXPECT_EQ(same_as_tag_by_tag(Body(good + r.rows + good), r.what), r.fault) << r.what;
  }

  // The whole part cut in two at every byte, counted alike.
  const std::string xml = Body(good + row({"a", "b"}) + good);
  const Found measure = ScannedWhole(xml, 1, body);
  ASSERT_EQ(measure.fault, Fault::kNone);
  EXPECT_EQ(measure.counts, (std::vector<uint64_t>{42, 1, 9, 42}));
  for (size_t at = 1; at < xml.size(); ++at) ASSERT_EQ(ScannedInTwo(xml, at, body), measure) << "cut at " << at;
}

// A sheet's cells as the workbook server writes them: text, numbers and
// styled text in turn, each with its reference.
std::string SheetCell(const std::string& reference, int kind) {
  const std::string r = "<c r=\"" + reference + "\"";
  if (kind == 1) return r + "><v>" + std::to_string(reference.size() * 37) + "</v></c>";
  return r + (kind == 2 ? " s=\"2\"" : "") + " t=\"inlineStr\"><is><t>" + reference + " x</t></is></c>";
}
std::string SheetRow(int row, int cells) {
  std::string xml = "<row r=\"" + std::to_string(row) + "\">";
  for (int i = 0; i < cells; ++i) xml += SheetCell(std::string(1, static_cast<char>('B' + i)) + std::to_string(row), i % 3);
  return xml + "</row>";
}
std::string Sheet(const std::string& rows) {
  return kHead + R"(<worksheet xmlns="x"><sheetData>)" + rows + "</sheetData></worksheet>";
}

// The sheet's runs hold references and row numbers, which differ from run
// to run: they are read at once all the same, their values aside, and the
// last cell's reference is kept from them.  Where a value is not plain, a
// name differs or the bytes around a value do, what is found is what
// reading tag by tag finds (pieces of one byte), whatever the pieces.
TEST(XmlScanTest, ReadsSheetRunsWithOtherReferencesAtOnceAndKeepsTheLast) {
  std::string good;
  for (int row = 2; row < 7; ++row) good += SheetRow(row, 5);
  const std::string text = R"( t="inlineStr"><is><t>x</t></is></c>)";
  struct Case {
    const char* what;
    std::string rows;
    Fault fault;
    const char* last;  ///< the last value, when sound
  } cases[] = {
      {"sound, references of other lengths", SheetRow(7, 5) + SheetRow(1000, 5) + SheetRow(8, 2), Fault::kNone, "C8"},
      {"a long reference", "<row r=\"9\">" + SheetCell("ABCDEFGHIJKLMNOPQRSTUVWXYZ9", 0) + "</row>", Fault::kNone,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ9"},
      {"an empty reference", "<row r=\"9\">" + SheetCell("B9", 0) + SheetCell("", 0) + "</row>", Fault::kNone, ""},
      {"the last cell without a reference", "<row r=\"9\">" + SheetCell("B9", 0) + "<c" + text + "</row>",
       Fault::kNone, ""},
      {"a reference with a character referred to", "<row r=\"9\">" + SheetCell("B&#57;", 0) + "</row>", Fault::kNone,
       "B9"},
      {"a reference beyond ASCII", "<row r=\"9\">" + SheetCell("B\xE6\x97\xA5", 1) + "</row>", Fault::kNone,
       "B\xE6\x97\xA5"},
      {"a reference with a tab", "<row r=\"9\">" + SheetCell("B\t9", 0) + "</row>", Fault::kNone, "B 9"},
      {"a reference with a tab and a CR LF", "<row r=\"9\">" + SheetCell("B\t9\r\n", 0) + "</row>", Fault::kNone,
       "B 9 "},
      {"a row number with a character referred to", "<row r=\"&#57;\">" + SheetCell("B9", 1) + "</row>",
       Fault::kNone, "B9"},
      {"a reference holding >", "<row r=\"9\">" + SheetCell("B>9", 0) + "</row>", Fault::kNone, "B>9"},
      {"a reference holding <", "<row r=\"9\">" + SheetCell("B<9", 0) + "</row>", Fault::kMarkup, ""},
      {"a bare ampersand in a reference", "<row r=\"9\">" + SheetCell("B&9", 0) + "</row>", Fault::kMarkup, ""},
      {"a control character in a reference", "<row r=\"9\">" + SheetCell("B\x01", 0) + "</row>", Fault::kCharacter,
       ""},
      {"a reference closed by the other quote", "<row r=\"9\"><c r=\"B9'" + text + "</row>", Fault::kMarkup, ""},
      {"a reference twice", "<row r=\"9\"><c r=\"B9\" r=\"C9\"" + text + "</row>", Fault::kMarkup, ""},
      {"a run closing another name", "<row r=\"9\"><c r=\"B9\"><v>1</v></x><c r=\"C9\"><v>2</v></c></row>",
       Fault::kNesting, ""},
      {"a run opening another name than it closes",
       "<row r=\"9\"><d r=\"B9\"" + text + SheetCell("C9", 0) + "</row>", Fault::kNesting, ""},
      {"a row closed inside a cell", "<row r=\"9\">" + SheetCell("B9", 0) + R"(<c r="C9"><is><t>x</t></is></row>)",
       Fault::kNesting, ""},
      {"cut in a reference", "<row r=\"9\">" + SheetCell("B9", 0) + "<c r=\"C", Fault::kCut, ""},
  };
  PartExpectation sheet{.part = "sheet", .counts = {{"row", 0}, {"c", 0}}, .last_element = "c",
                        .last_attribute = "r"};
  for (const Case& c : cases) {
    const std::string xml = c.fault == Fault::kCut ? Sheet(good).substr(0, Sheet(good).find("</sheetData>")) + c.rows
                                                   : Sheet(good + c.rows);
    const Found measure = ScannedWhole(xml, 1, &sheet, "sheet");
    EXPECT_EQ(measure.fault, c.fault) << c.what;
    if (c.fault == Fault::kNone) {
      EXPECT_EQ(measure.last, c.last) << c.what;
    }
    for (size_t piece = 2; piece <= xml.size(); ++piece) {
      ASSERT_EQ(ScannedWhole(xml, piece, &sheet, "sheet"), measure) << c.what << ", pieces of " << piece;
    }
    for (size_t piece : {size_t{1}, size_t{17}, size_t{1} << 16}) {
      EXPECT_EQ(Disagreement("sheet", xml, &sheet, piece, false), "") << c.what;
    }
  }
}

}  // namespace
}  // namespace tabelko::office::testing
