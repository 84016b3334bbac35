#include "office/xml_scan.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace tabelko::office::testing
