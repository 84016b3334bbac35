/*
 * Tests the way from raw bytes to output in two stages. LineReader is driven over an in-memory
 * file that hands out small reads, so that line ends, the end mark and the length limit turn up at
 * awkward places in the buffer. HandleLine is then fed ready-made lines, without a reader, against
 * a fake platform, and the tests look at the run state, the platform's log and the HTML page that
 * result. That state builds up from line to line, so the order of the lines fed matters.
 */
#include "Project1/input_reader.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "platform/fake/recording_server.h"

namespace tabelko {
namespace {

// Serves a string in reads of at most |step| bytes.
class StringFile : public ReadableFile {
 public:
  StringFile(std::string data, size_t step) : data_(std::move(data)), step_(step) {}
  size_t Read(char* buffer, size_t size) override {
    // Comes to 0 once the data is used up, which LineReader::Fill takes as the end of the file; a
    // step of 0 would therefore make the input look empty.
    size_t n = std::min({size, step_, data_.size() - pos_});
    data_.copy(buffer, n, pos_);
    pos_ += n;
    return n;
  }
  void Rewind() override { pos_ = 0; }
  void Close() override {}

 private:
  std::string data_;
  size_t step_;
  size_t pos_ = 0;
};

// Copies each line, because the view from Next points into the reader's buffer, which the next
// call may shift or reallocate.
std::vector<std::string> Lines(const std::string& data, size_t chunk, size_t step, bool lone_lf = false) {
  StringFile file(data, step);
  LineReader reader(file, chunk, kMaxLineBytes, lone_lf);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  return lines;
}

TEST(LineReader, LineEndRules) {
  using L = std::vector<std::string>;
  struct Case {
    std::string data;
    L cr_only;  ///< LF alone is an ordinary byte (Windows)
    L lf_too;   ///< LF alone ends a line as well (POSIX)
  };
  // Literals are split after \x1a because a letter such as a or c would be read as a further hex
  // digit, and the text with a NUL gets its length, 5, because a plain literal would end there. An
  // end mark hands out the line before it even when that is empty: "a\r\n\x1a" gives "a" and "",
  // while a file that just ends after a line end gives no extra line.
  const Case cases[] = {
      {"", {}, {}},
      {"\x1a" "a\r\n", {""}, {""}},
      {"a\r\nb\r\n", {"a", "b"}, {"a", "b"}},
      {"a\r\nb", {"a", "b"}, {"a", "b"}},
      {"a\rb\r", {"a", "b"}, {"a", "b"}},
      {"a\nb\r\n", {"a\nb"}, {"a", "b"}},
      {"a\nb\n", {"a\nb\n"}, {"a", "b"}},
      {"a\n\nb", {"a\n\nb"}, {"a", "", "b"}},
      {"a\n\rb", {"a\n", "b"}, {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}, {"a", "", "b"}},
      {"a\r\nb\x1a" "c\r\nd\r\n", {"a", "b"}, {"a", "b"}},
      {"a\r\n\x1a", {"a", ""}, {"a", ""}},
      {"a\nb\x1a" "c\nd", {"a\nb"}, {"a", "b"}},
      {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}, {std::string("a\0b", 3)}},
      {"\n\r\n", {"\n"}, {"", ""}},
      {"\r", {""}, {""}},
  };
  for (const Case& c : cases) {
    // With a step of 1 a CR is the last byte in the buffer, so its LF arrives with the next Fill
    // and must be dropped through skip_lf_. With 1000 the chunk of 4 limits the read instead.
    for (size_t step : {size_t{1}, size_t{2}, size_t{3}, size_t{1000}}) {
      EXPECT_EQ(Lines(c.data, 4, step), c.cr_only) << "step " << step << ": " << ::testing::PrintToString(c.data);
      EXPECT_EQ(Lines(c.data, 4, step, true), c.lf_too)
          << "LF rule, step " << step << ": " << ::testing::PrintToString(c.data);
    }
  }
}

// The lines are longer than either chunk size, 7 or 65536, so Grow must enlarge the buffer in
// mid-line without losing bytes or the scan position.
TEST(LineReader, LongLinesCrossChunks) {
  std::string big(100000, 'x');
  EXPECT_EQ(Lines(big + "\r\n" + big, 7, 5), (std::vector<std::string>{big, big}));
  EXPECT_EQ(Lines(big + "\n" + big + "\r", 7, 5, true), (std::vector<std::string>{big, big}));
  EXPECT_EQ(Lines(big + "\n" + big + "\r\n" + big + "\x1a" "x\r\n", 1 << 16, 4096, true),
            (std::vector<std::string>{big, big, big}));
  // LF is an ordinary byte here, which makes this one line of 100000 + 1 + 100000 bytes.
  EXPECT_EQ(Lines(big + "\n" + big + "\r\n", 1 << 16, 4096), (std::vector<std::string>{big + "\n" + big}));
}

TEST(LineReader, LineEndsAtEveryPlaceOfABlock) {
  std::string data;
  std::vector<std::string> lines;
  // The search starts at the line's first byte and takes 16 bytes at a time, so these lengths put
  // the stop in each lane of a block: length 35 is found in lane 3 of the third block.
  for (size_t n = 0; n < 40; ++n) {
    lines.push_back(std::string(n, static_cast<char>('a' + n % 26)));
    const char* ends[] = {"\r\n", "\n", "\r"};
    data += lines.back() + ends[n % 3];
  }
  EXPECT_EQ(Lines(data, 1 << 16, 1 << 16, true), lines);
  lines.push_back("");  // the end mark after a line end still gives a line
  EXPECT_EQ(Lines(data + "\x1a" "junk\r\n", 1 << 16, 1 << 16, true), lines);
}

TEST(LineReader, ALineLongerThanTheLimitEndsTheInputWithAFailure) {
  const struct {
    std::string data;
    bool fails;
  } cases[] = {
      {"12345678\r\nabc\r\n", false},
      {"12345678", false},
      {"12345678\x1a", false},
      {"123456789\r\n", true},
      {"abc\r\n123456789", true},
      {"123456789\x1a", true},
      {std::string(1000, '\n'), true},  // line feeds alone end no line
  };
  for (const auto& c : cases) {
    for (size_t step : {size_t{1}, size_t{1000}}) {
      StringFile file(c.data, step);
      // With a longest line of 8, eight bytes pass and a ninth fails. Next also checks the length
      // when it has merely run out of bytes read, so an overlong line fails before its end is
      // found.
      LineReader reader(file, 4, 8);
      std::string_view line;
      try {
        while (reader.Next(line)) EXPECT_LE(line.size(), 8u);
        EXPECT_FALSE(c.fails) << ::testing::PrintToString(c.data);
      } catch (const AppError& e) {
        EXPECT_TRUE(c.fails) << ::testing::PrintToString(c.data);
        // The text names 256 MiB although this reader stops at 8 bytes: TextFor is given only the
        // message's id, not the limit.
        EXPECT_EQ(e.message(), "入力ファイルに長すぎる行があります (1 行 256 MiB まで)");
      }
    }
  }
}

class DriverTest : public ::testing::Test {
 protected:
  DriverTest() : run(os) {
    run.InputPath = "C:\\Data\\stock.txt";
    // ProcessInputFile does this before the first line; these tests call HandleLine directly.
    ResetSectionSettings(run);
    for (const char* id : {"excel.application", "word.application"}) {
      os.RegisterServer(id, [this, id](const TextCodec* codec) { return server.CreateHandle(id, codec); });
    }
  }
  void Feed(std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) HandleLine(run, line);
  }
  std::string_view SectionTag() const { return run.CurrentSection ? run.CurrentSection->tag : ""; }
  // The order of these members matters: run is built on os and must be destroyed before it, and
  // the factories registered in os use server.
  RecordingServer server;
  FakePlatform os;
  RunState run;
};

TEST_F(DriverTest, SectionStateMachine) {
  struct Step {
    std::string line;
    std::string_view section;  ///< the current section's tag; empty before any
    bool settings;
    int32_t row;
  };
  // In the spreadsheet section [DATA] moves ExcelRow on by 2 and a data line by 1. Word blocks
  // leave it alone, so the last block goes from 6 to 8. HandleLine drops an empty line before any
  // writer sees it.
  const Step steps[] = {
      {"[WORD]", "[WORD]", true, 0},
      {"[EXCEL] ", "[WORD]", true, 0},  // no tag: an ignored setting line
      {"[DATA] ", "[WORD]", true, 0},
      {"TITLE_NAME=x", "[WORD]", true, 0},
      {"[EXCEL]", "[EXCEL]", true, 0},
      {"[DATA]", "[EXCEL]", false, 2},
      {"   ", "[EXCEL]", false, 3},  // blanks: a data line without fields
      {"\t", "[EXCEL]", false, 4},
      {"[DATA]", "[EXCEL]", false, 6},
      {"", "[EXCEL]", false, 6},
      {"[WORD]", "[WORD]", true, 6},
      {"[DATA]", "[WORD]", false, 6},
      {"[EXCEL]", "[EXCEL]", true, 6},
      {"[DATA]", "[EXCEL]", false, 8},
  };
  for (const Step& s : steps) {
    HandleLine(run, s.line);
    EXPECT_EQ(SectionTag(), s.section) << s.line;
    EXPECT_EQ(run.SettingsMode, s.settings) << s.line;
    EXPECT_EQ(run.ExcelRow, s.row) << s.line;
  }
  EXPECT_EQ(run.SysDat.TITLE_NAME, "stock");  // the header reset the Word title
}

TEST_F(DriverTest, DataBeforeAnySectionOpensASpreadsheetBlock) {
  Feed({"[DATA]"});
  EXPECT_EQ(SectionTag(), "");
  EXPECT_EQ(run.ExcelRow, 0);
  EXPECT_TRUE(run.HeaderPending);
  // The [DATA] above had no section and so no writer to begin a block. This line selects the
  // target for untagged data and runs StartBlock again: 2 rows for the block and 1 for the line
  // give 3.
  Feed({" "});  // blanks are a data line too
  EXPECT_EQ(SectionTag(), "[EXCEL]");
  EXPECT_EQ(run.ExcelRow, 3);
  EXPECT_FALSE(run.HeaderPending);  // the line was the block's header line
}

TEST(FirstSectionShown, ToldOnceWhenTheFirstSectionsSettingsAreComplete) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<bool> told;
  } cases[] = {
      {{"[DATA]"}, {true}},  // a block before any header: the defaults
      {{"[WORD]", "DATA_SHOW=0", "[DATA]", "[EXCEL]", "DATA_SHOW=1", "[DATA]"}, {false}},
      {{"[HTML]", "DATA_SHOW=0", "[EXCEL]", "[DATA]"}, {false}},  // a section without blocks counts
      {{"[EXCEL]", "DATA_SHOW=0", "[DATA]", "[DATA]"}, {false}},
      {{"[EXCEL]", "DATA_SHOW=0"}, {}},  // never complete
  };
  for (const Case& c : cases) {
    // FirstSectionTold stays set once a run has told, so each case needs its own run.
    FakePlatform os;
    RunState run(os);
    run.InputPath = "C:\\Data\\stock.txt";
    ResetSectionSettings(run);
    for (const std::string& line : c.lines) HandleLine(run, line);
    EXPECT_EQ(os.first_section_shown, c.told) << c.lines.back();
  }
}

TEST_F(DriverTest, HtmlHeaderCreatesThePageUntilATableIsOpen) {
  Feed({"[HTML]", "Plum,7", "TITLE_NAME=T", "[HTML]"});
  // The page begun at the first header is dropped, unpublished, at the second.
  EXPECT_EQ(std::count(os.log.begin(), os.log.end(), "discard output: C:\\Data\\stock.HTM"), 1);
  EXPECT_FALSE(os.Exists("C:\\Data\\stock.HTM"));
  // This [HTML] comes after a table was begun, so the page goes on and takes the second table;
  // TITLE_SHOW=0 drops only the heading before that table.
  Feed({"[DATA]", "a", "[HTML]", "TITLE_SHOW=0", "[DATA]", "b"});
  FinishWriters(run);
  EXPECT_EQ(os.Contents("C:\\Data\\stock.HTM"),
            "<TITLE>stock</TITLE>\r\n<BODY><CENTER>\r\nstock\r\n<TABLE BORDER=\"1\">\r\n"
            "  <TR BGCOLOR=#F0A050><TD>a</TD></TR>\r\n</TABLE>\r\n<BR>\r\n<TABLE BORDER=\"1\">\r\n"
            "  <TR BGCOLOR=#F0A050><TD>b</TD></TR>\r\n</TABLE>\r\n</CENTER></BODY>\r\n");
  EXPECT_EQ(std::count(os.log.begin(), os.log.end(), "create output: C:\\Data\\stock.HTM"), 2);
  EXPECT_EQ(os.log.back(), "open document: C:\\Data\\stock.HTM");
}

TEST_F(DriverTest, HeaderWithoutBlockLeavesThePageUnfinished) {
  Feed({"[HTML]", "TITLE_NAME=x"});
  // The title stays "stock" because the head belongs to the header line, which is handled before
  // TITLE_NAME=x is read.
  FinishWriters(run);
  // Published with its head, neither finished nor shown.
  EXPECT_EQ(os.Contents("C:\\Data\\stock.HTM"), "<TITLE>stock</TITLE>\r\n<BODY><CENTER>\r\n");
  EXPECT_EQ(os.log.back(), "publish output: C:\\Data\\stock.HTM");
}

}  // namespace
}  // namespace tabelko
