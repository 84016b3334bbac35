/*
 * Runs the whole program on a fake platform and compares the HTML page it leaves byte for byte.
 * The input's section tags open the page, its settings shape the block, and its data lines become
 * table rows, so these tests cover the parsing and the end of the run along with the writer. The
 * fake's files, log, messages and error boxes show what was written, opened or reported. Expected
 * pages are spelled out in full, or built next to the input where fields are many or long.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "Project1/base/settings.h"
#include "Project1/entry.h"
#include "platform/error.h"
#include "writers/writer_test_support.h"

namespace tabelko {
namespace {

class HtmlRunTest : public ::testing::Test, public ProgramRun {
 protected:
  // The page is created beside the input with the extension HTM, so most tests look for sales.HTM
  // in the same folder.
  HtmlRunTest() : ProgramRun(CodePage::Cp932(), "C:\\data\\sales.txt") {}
  using ProgramRun::Run;  // not the test's own
};

// The page is opened at the [HTML] tag, before TITLE_NAME is read, so the TITLE element has the
// file's name and "Sales 1999" appears only above the table. The second [HTML] finds a table open
// and adds to the same page. Field text is copied as it is, so "a<b" stays unescaped.
TEST_F(HtmlRunTest, WorkedExampleByteForByte) {
  ASSERT_EQ(Run(Crlf({"[HTML]", "TITLE_NAME=Sales 1999", "[DATA]", "Item,Qty,Code", "Apple,12,007", "Pear,0,5",
                      "[HTML]", "TITLE_SHOW=0", "HEADER_SHOW=0", "[DATA]", "a<b,x"})),
            0);
  EXPECT_EQ(os.Contents("C:\\data\\sales.HTM"),
            Crlf({"<TITLE>sales</TITLE>", "<BODY><CENTER>", "Sales 1999", "<TABLE BORDER=\"1\">",
                  "  <TR BGCOLOR=#F0A050><TD>Item</TD><TD>Qty</TD><TD>Code</TD></TR>",
                  "  <TR><TD>Apple</TD><TD ALIGN=\"RIGHT\">12</TD><TD>007</TD></TR>",
                  "  <TR><TD>Pear</TD><TD ALIGN=\"RIGHT\">0</TD><TD ALIGN=\"RIGHT\">5</TD></TR>", "</TABLE>",
                  "<BR>", "<TABLE BORDER=\"1\">", "  <TR><TD>a<b</TD><TD>x</TD></TR>", "</TABLE>",
                  "</CENTER></BODY>"}));
  EXPECT_EQ(os.log.back(), "shutdown");
  EXPECT_NE(std::find(os.log.begin(), os.log.end(), "open document: C:\\data\\sales.HTM"), os.log.end());
  EXPECT_TRUE(os.messages.empty());
}

// The rule applies to header cells too, hence the right-aligned 12 there. "$10" counts because
// integer text may be hexadecimal; "0.5" starts with "0" and "1.5" is no integer. An empty
// TITLE_NAME still writes its line, and the second section starts with the file's name again. The
// empty line gives no row, the blank one a row without cells. With DATA_AUTO off, 7 is
// left-aligned.
TEST_F(HtmlRunTest, NumberRuleAndHeaderRows) {
  Run(Crlf({"[HTML]", "TITLE_NAME=", "[DATA]", "12,x", "12,0,5,-3,007,00,0.5,1.5,abc,\x82\x50,\"\",&amp;,$10", "",
            "   ", "[HTML]", "DATA_AUTO=0", "HEADER_SHOW=0", "[DATA]", "7"}));
  EXPECT_EQ(os.Contents("C:\\data\\sales.HTM"),
            Crlf({"<TITLE>sales</TITLE>", "<BODY><CENTER>", "", "<TABLE BORDER=\"1\">",
                  "  <TR BGCOLOR=#F0A050><TD ALIGN=\"RIGHT\">12</TD><TD>x</TD></TR>",
                  "  <TR><TD ALIGN=\"RIGHT\">12</TD><TD ALIGN=\"RIGHT\">0</TD><TD ALIGN=\"RIGHT\">5</TD>"
                  "<TD ALIGN=\"RIGHT\">-3</TD><TD>007</TD><TD>00</TD><TD>0.5</TD><TD>1.5</TD><TD>abc</TD>"
                  "<TD>\x82\x50</TD><TD></TD><TD>&amp;</TD><TD ALIGN=\"RIGHT\">$10</TD></TR>",
                  "  <TR></TR>", "</TABLE>", "<BR>", "sales", "<TABLE BORDER=\"1\">", "  <TR><TD>7</TD></TR>", "</TABLE>",
                  "</CENTER></BODY>"}));
}

// A blank first line still takes the header's colour and uses up the pending header. A second
// [DATA] without lines closes the first table and opens another, with the title repeated.
TEST_F(HtmlRunTest, EmptyBlockAndHeaderRowWithoutFields) {
  Run(Crlf({"[HTML]", "[DATA]", " ", "[DATA]"}));
  EXPECT_EQ(os.Contents("C:\\data\\sales.HTM"),
            Crlf({"<TITLE>sales</TITLE>", "<BODY><CENTER>", "sales", "<TABLE BORDER=\"1\">",
                  "  <TR BGCOLOR=#F0A050></TR>", "</TABLE>", "<BR>", "sales", "<TABLE BORDER=\"1\">", "</TABLE>",
                  "</CENTER></BODY>"}));
}

// The page is created on entering an HTML section, so a run without one leaves no file and opens
// no document.
TEST_F(HtmlRunTest, NoHtmlSectionCreatesNoPage) {
  Run(Crlf({"[WORD]", "TITLE_SHOW=0"}));
  EXPECT_FALSE(os.Exists("C:\\data\\sales.HTM"));
  for (const std::string& entry : os.log) EXPECT_EQ(entry.find("open document"), std::string::npos);
}

// The folder's second byte equals a backslash, so splitting the path byte by byte would cut the
// character in two. The page is named after the long name behind the short one, while the input is
// still opened by the path it was given.
TEST_F(HtmlRunTest, PagePathFromLongNameAndCp932Bytes) {
  os.AddFolder("C:\\data\\\x95\x5c");  // 表: second byte 0x5C
  const std::string short_path = "C:\\data\\\x95\x5c\\LIST~1.TXT";
  os.AddFile(short_path, Crlf({"[HTML]", "[DATA]", "\x93\x8c\x8b\x9e,\x91\xe5\x8d\xe3"}));
  os.AddAlias(short_path, "list one.txt");
  os.args = {short_path};
  ASSERT_EQ(RunProgram(os), 0);
  EXPECT_EQ(os.Contents("C:\\data\\\x95\x5c\\list one.HTM"),
            Crlf({"<TITLE>list one</TITLE>", "<BODY><CENTER>", "list one", "<TABLE BORDER=\"1\">",
                  "  <TR BGCOLOR=#F0A050><TD>\x93\x8c\x8b\x9e</TD><TD>\x91\xe5\x8d\xe3</TD></TR>", "</TABLE>",
                  "</CENTER></BODY>"}));
  EXPECT_NE(std::find(os.log.begin(), os.log.end(), "open input: C:\\data\\\x95\x5c\\LIST~1.TXT"), os.log.end());
}

// Windows file names ignore case, so page.HTM would be the input itself. Creating it must fail
// before anything is written, and the run ends with exit code 1.
TEST_F(HtmlRunTest, PageOverTheInputFailsAndLeavesItIntact) {
  const std::string input = Crlf({"[HTML]", "[DATA]", "a"});
  EXPECT_EQ(Run(input, "C:\\data\\page.htm"), 1);
  EXPECT_EQ(os.Contents("C:\\data\\page.htm"), input);
  ASSERT_EQ(os.error_boxes.size(), 1u);
  EXPECT_EQ(os.error_boxes[0], "EInOutErrorがモジュール Tabelko.exe の 00401000 で発生しました。\nI/O エラー (32).");
}

// A run that fails leaves the page that was there as it was, and says that
// it wrote none: whether the page itself failed or anything after it.
TEST_F(HtmlRunTest, AFailedRunKeepsTheOlderPageAndSaysSo) {
  const std::string no_page = "ページは書き出していません (前からあるページはそのままです): C:\\data\\sales.HTM";
  struct Case {
    const char* what;
    size_t disk;
    const char* error;
    std::vector<std::string> messages;  ///< no line after the failure is handled
  } cases[] = {
      {"the disk fills", 40, "\nディスクがいっぱいです.", {no_page}},
      {"a later failure", SIZE_MAX, "\nバリアントはオートメーション オブジェクトを参照していません.",
       {"Excelが起動できません", no_page}},
  };
  // With a disk of 40 the page itself fails, and the Excel section is not reached. In the other
  // case Excel cannot start, which only shows a message; the row "x" then goes through an empty
  // sheet handle, and that ends the run. The Excel message therefore precedes the one about the
  // page.
  for (const Case& c : cases) {
    FakePlatform fresh(CodePage::Cp932());
    fresh.AddFolder("C:\\data");
    fresh.AddFile("C:\\data\\sales.HTM", "older page");
    fresh.AddFile("C:\\data\\sales.txt", Crlf({"[HTML]", "[DATA]", "a,b,c", "[EXCEL]", "[DATA]", "x"}));
    fresh.args = {"C:\\data\\sales.txt"};
    fresh.LimitDisk(c.disk);
    EXPECT_EQ(RunProgram(fresh), 1) << c.what;
    // The new page takes its name only when it is closed, so dropping it unclosed leaves the older
    // file in place.
    EXPECT_EQ(fresh.Contents("C:\\data\\sales.HTM"), "older page") << c.what;
    ASSERT_EQ(fresh.error_boxes.size(), 1u) << c.what;
    EXPECT_NE(fresh.error_boxes[0].find(c.error), std::string::npos) << fresh.error_boxes[0];
    EXPECT_EQ(fresh.messages, c.messages) << c.what;
    EXPECT_THAT(fresh.log, ::testing::Contains("discard output: C:\\data\\sales.HTM")) << c.what;
    EXPECT_EQ(fresh.log.end()[-2], "run failed") << c.what;
  }
}

// Cells of every length from empty to past 16 bytes, numbers among them:
// short pieces are copied into the row by their size.
TEST_F(HtmlRunTest, FieldsOfEveryLengthAreCopiedWhole) {
  std::string line = "\"\"";
  std::string row = "  <TR BGCOLOR=#F0A050><TD></TD>";
  const std::string letters = "abcdefghijklmnopqrstu";
  // Lengths 1 to 21 reach each branch of Put: a byte loop below 4, two overlapping words up to 16,
  // one plain copy beyond. With 11 bytes the 8-byte words start at 0 and 3. The letters differ, so
  // a misplaced word shows. The number stops at 9 digits to stay within 32 bits and remain
  // right-aligned.
  for (size_t n = 1; n <= letters.size(); ++n) {
    // Appended piece by piece: GCC 12 warns, wrongly, about "," + a temporary in a release build.
    const std::string_view word(letters.data(), n), number("1234567890123456789", std::min<size_t>(n, 9));
    line.append(",").append(word).append(",").append(number);
    row.append("<TD>").append(word).append("</TD><TD ALIGN=\"RIGHT\">").append(number).append("</TD>");
  }
  ASSERT_EQ(Run(Crlf({"[HTML]", "[DATA]", line})), 0);
  EXPECT_EQ(os.Contents("C:\\data\\sales.HTM"),
            Crlf({"<TITLE>sales</TITLE>", "<BODY><CENTER>", "sales", "<TABLE BORDER=\"1\">", row + "</TR>",
                  "</TABLE>", "</CENTER></BODY>"}));
}

// The number test decides the usual fields in one pass; whatever the path,
// a field is right-aligned exactly by the rule: one digit, or an integer
// text of two or more bytes not starting with "0" whose value is not 0.
TEST_F(HtmlRunTest, RightAlignmentFollowsTheIntegerTextRule) {
  const std::string fields[] = {
      "7", "0", "a", "12", "2147483647", "2147483648", "99999999999999999999", "-2147483648", "-2147483649",
      "+2147483647", "+2147483648", "-0", "+0", "-00", "-007", "+12", "-", "+", "1a", "12.5", "1-2", "00",
      "012", "0x10", "$0", "$1F", "$FFFFFFFF", "$100000000", "x1F", "X0", "xyz", "$", "x", "$g", "$00000000",
      "$0001", "xFFFFFFFF", "X100000000", "$ff", "xAbC", "$-1", "$1G", "x:", "X@", "\" 5\"", "\" 0\"", "\" -3\"",
      "\"  \"", "\"1 \"", "\xef\xbc\x91", "4294967295", "-4294967296"};  // the full-width digit: a UTF-8 page
  std::string line, row = "  <TR BGCOLOR=#F0A050>";
  for (const std::string& field : fields) {
    std::string text = field;
    if (text.starts_with('"')) text = text.substr(1, text.size() - 2);
    // Repeats the writer's rule with the same IntegerTextOr, so the test ties the alignment to
    // that function rather than fixing its results. "-0" passes the first two conditions but has
    // the value 0, so it stays left-aligned.
    const bool number = text.size() == 1 ? text[0] >= '0' && text[0] <= '9'
                                         : text.size() >= 2 && text[0] != '0' && IntegerTextOr(text, 0) != 0;
    line += (line.empty() ? "" : ",") + field;
    row += (number ? "<TD ALIGN=\"RIGHT\">" : "<TD>") + text + "</TD>";
  }
  ASSERT_EQ(Run(Crlf({"[HTML]", "[DATA]", line})), 0);
  EXPECT_EQ(os.Contents("C:\\data\\sales.HTM"),
            Crlf({"<meta charset=\"UTF-8\">", "<TITLE>sales</TITLE>", "<BODY><CENTER>", "sales",
                  "<TABLE BORDER=\"1\">", row + "</TR>", "</TABLE>", "</CENTER></BODY>"}));
}

// A row is written in pieces through the page file's buffer: fields longer
// than the room it gives at once, and rows of many fields, arrive whole.
TEST_F(HtmlRunTest, LongFieldsAndLongRowsArriveWhole) {
  const std::string long_field(40000, 'x');
  std::string many, many_row = "  <TR>";
  // Each cell takes 24 bytes, 72000 for the row, far more than the 1024 bytes a row asks for at a
  // time, so the buffer is handed over and refilled midway. The comma after the last field adds no
  // empty cell.
  for (int k = 0; k < 3000; ++k) {
    many += std::to_string(k % 7) + ",";
    many_row += "<TD ALIGN=\"RIGHT\">" + std::to_string(k % 7) + "</TD>";
  }
  // The doubled quote inside the quoted field comes out as one, so that cell is a byte longer than
  // its neighbour.
  ASSERT_EQ(Run(Crlf({"[HTML]", "[DATA]", "a," + long_field + ",\"" + long_field + "\"\"\",b", many})), 0);
  EXPECT_EQ(os.Contents("C:\\data\\sales.HTM"),
            Crlf({"<TITLE>sales</TITLE>", "<BODY><CENTER>", "sales", "<TABLE BORDER=\"1\">",
                  "  <TR BGCOLOR=#F0A050><TD>a</TD><TD>" + long_field + "</TD><TD>" + long_field +
                      "\"</TD><TD>b</TD></TR>",
                  many_row + "</TR>", "</TABLE>", "</CENTER></BODY>"}));
}

}  // namespace
}  // namespace tabelko
