// The shared cases of tests/transcripts/ through the whole program into the
// real servers: the servers get the recorded calls and accept every one, and
// the files they save at Shutdown hold what each case's input asks for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "office/office.h"
#include "office/tests/office_test_support.h"
#include "tests/transcript_cases.h"

namespace tabelko::office::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// |line| with End's answer and the positions of a Range call left out.
std::string WithoutPositions(const std::string& line) {
  static const std::regex end_answer(R"(\.End call -> i4:-?\d+$)");
  static const std::regex position(R"((i4&?:)-?\d+)");
  if (std::regex_search(line, end_answer)) return std::regex_replace(line, std::regex(R"(-?\d+$)"), "N");
  if (line.find(".Range call ") != std::string::npos) return std::regex_replace(line, position, "$1N");
  return line;
}

bool IsCountAnswer(const std::string& line) {
  static const std::regex count_answer(R"(\.Count call -> i4:-?\d+$)");
  return std::regex_search(line, count_answer);
}

// Where the servers' log parts from the recorded transcript; empty where it
// does not.  The recording's documents always end at 1 (End) and their
// tables have two columns (Count); the real ones answer for themselves.
// End's answers, and the Range positions the program takes from them, are
// not compared.  A Count answer other than the recording's is where the
// program may rightly go its own way: the comparison stops there, and the
// saved files show the rest.
std::string Departure(const std::string& log, const std::string& recorded) {
  std::vector<std::string> got = Lines(log), expected = Lines(recorded);
  for (size_t i = 0; i < got.size() && i < expected.size(); ++i) {
    std::string a = WithoutPositions(got[i]), b = WithoutPositions(expected[i]);
    if (a == b) continue;
    if (IsCountAnswer(a) && IsCountAnswer(b) && a.substr(0, a.rfind(':')) == b.substr(0, b.rfind(':'))) return {};
    return "line " + std::to_string(i + 1) + ": recorded [" + expected[i] + "], got [" + got[i] + "]";
  }
  if (got.size() != expected.size()) {
    return std::to_string(expected.size()) + " lines recorded, " + std::to_string(got.size()) + " made";
  }
  return {};
}

/// A case and what the readers find in the files it saves.
struct Case {
  const char* name;
  std::vector<std::string> workbook;  ///< empty when no workbook is saved
  std::vector<std::string> document;  ///< empty when no document is saved
};

// The shared cases' own README says what each shows; these are the files
// that follows from it.  Every application is visible at the end, so every
// file is handed to the user.
const Case kCases[] = {
    {"word_two_tables",
     {},
     {"p ", "p List A",
      "table 2 2", "row Name|Qty", "shade 1 1 pct10", "shade 1 2 pct10", "row Apple|12", "borders single",
      // No title in the second section: the tables touch.
      "table 1 2", "row x|y", "shade 1 1 pct10", "shade 1 2 pct10", "borders single",
      "p ", "orientation landscape", "page 297 210", "size 9.0"}},
    {"excel_two_blocks",
     {"sheets 1", "cell A2 s Stock",
      // Colour index 6 is yellow; 0123 and 00 keep their zeros, 0 is a number.
      "cell B3 s Item", "fill B3 FFFFFF00", "cell C3 s Code", "fill C3 FFFFFF00", "cell D3 s Qty", "fill D3 FFFFFF00",
      "cell B4 s Apple", "cell C4 s 0123", "format C4 @", "cell D4 n 12",
      "cell B5 s Pear", "cell C5 s 00", "format C5 @", "cell D5 n 0",
      // The second section's list @, (none), #,##0, column by column, the header too.
      "cell A7 s Prices",
      "cell B8 s Item", "format B8 @", "fill B8 FFFFCC99", "cell C8 s Code", "fill C8 FFFFCC99",
      "cell D8 s Price", "format D8 #,##0", "fill D8 FFFFCC99",
      "cell B9 s Plum", "format B9 @", "cell C9 n 7", "cell D9 n 1200", "format D9 #,##0"},
     {}},
    {"excel_vertical_header",
     {"sheets 1", "cell A2 s excel_vertical_header.input",
      "cell B3 s Jan", "fill B3 FFFFCC99", "rotation B3 255", "cell C3 s Feb", "fill C3 FFFFCC99", "rotation C3 255",
      "cell B4 n 1", "cell C4 n 2",
      // A header line of blanks: no cell, but its row turns.
      "cell A6 s excel_vertical_header.input", "cell B8 n 3", "cell C8 n 4",
      // HEADER_SHOW=0: neither colour nor turn.
      "cell A10 s excel_vertical_header.input", "cell B11 n 5", "cell C11 n 6",
      // Three stacked characters, 15 points each.
      "row 3 rotation 255", "row 3 height 45.0", "row 7 rotation 255"},
     {}},
    {"finish_by_last_section",
     {"sheets 1", "cell A2 s finish_by_last_section.input",
      "cell B3 s a", "fill B3 FFFFCC99", "cell C3 s b", "fill C3 FFFFCC99",
      // Fitted by the last section: one character and two beside it.
      "width B 3.71", "width C 3.71"},
     {"table 1 1", "row c", "shade 1 1 pct10", "borders single",
      "p ", "orientation landscape", "page 297 210", "size 9.0"}},
    {"word_block_without_rows",
     {},
     // The first block's table has no rows and leaves nothing in the file.
     {"p ", "p word_block_without_rows.input", "p ", "p word_block_without_rows.input",
      "table 1 1", "row only", "borders single",
      "p ", "orientation landscape", "page 297 210", "size 9.0"}},
    {"word_shading_follows_header_show",
     // The spreadsheet section has a block without lines and no title.
     {"sheets 1"},
     {"table 1 2", "row a|b", "shade 1 1 pct10", "shade 1 2 pct10", "borders single",
      "table 1 1", "row c", "borders single",
      "p ", "orientation landscape", "page 297 210", "size 9.0"}},
    {"word_orientation_once",
     {},
     {"table 1 1", "row a", "borders single", "table 1 1", "row b", "borders single",
      "p ", "orientation portrait", "page 210 297", "size 9.0"}},
    {"implicit_excel_block",
     {"sheets 1", "cell A2 s implicit_excel_block.input",
      "cell B3 s Item", "fill B3 FFFFCC99", "cell C3 s Qty", "fill C3 FFFFCC99", "cell B4 s Apple", "cell C4 n 3"},
     {}},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ServerTranscriptTest : public ::testing::TestWithParam<Case> {};

TEST_P(ServerTranscriptTest, TheServersTakeTheRecordedCallsAndSaveTheirFiles) {
  const Case& c = GetParam();
  ScratchFolder folder;
  LoggingHost host;
  OfficeServers servers(host);
  servers.SetInputPath(folder / (std::string(c.name) + ".input.txt"));
  RecordingServer recorder;
  recorder.ForwardTo([&servers](std::string_view prog_id) { return servers.Create(prog_id); });

  TranscriptCaseRun run = RunTranscriptCase(c.name, recorder);
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.error_boxes, IsEmpty());
  EXPECT_EQ(Departure(recorder.Transcript(), TranscriptCaseFile(c.name, "transcript")), "");
  EXPECT_THAT(folder.Entries(), IsEmpty()) << "written before the save point";

  EXPECT_TRUE(servers.Shutdown());
  EXPECT_THAT(host.messages, IsEmpty());
  std::vector<std::string> saved;
  const std::string base = folder / (std::string(c.name) + ".input");
  for (auto [kind, facts] : {std::pair{"xlsx", &c.workbook}, std::pair{"docx", &c.document}}) {
    if (facts->empty()) continue;
    saved.push_back(base + "." + kind);
    EXPECT_THAT(ReadBack(kind, saved.back()), ElementsAreArray(*facts)) << kind;
  }
  EXPECT_THAT(SavedPaths(servers), ::testing::UnorderedElementsAreArray(saved));
  EXPECT_THAT(host.opened, ::testing::UnorderedElementsAreArray(saved));
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerTranscriptTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TranscriptCasesTest, EverySharedCaseIsRunHere) {
  std::vector<std::string> here, shared;
  for (const Case& c : kCases) here.push_back(c.name);
  for (const char* name : kTranscriptCases) shared.push_back(name);
  EXPECT_THAT(here, ::testing::UnorderedElementsAreArray(shared));
}

}  // namespace
}  // namespace tabelko::office::testing
