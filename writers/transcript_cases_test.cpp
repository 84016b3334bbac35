// Whole-program runs over the recording server, each compared with its
// expected transcript under tests/transcripts/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/transcript_cases.h"

namespace tabelko {
namespace {

// The parameter is a case name, which selects both the input and the expected transcript.
class WriterTranscriptTest : public ::testing::TestWithParam<const char*> {};

TEST_P(WriterTranscriptTest, RunMakesExactlyTheExpectedCalls) {
  const std::string expected = TranscriptCaseFile(GetParam(), "transcript");
  // An empty input would make the comparison say nothing about the writers.
  ASSERT_FALSE(TranscriptCaseFile(GetParam(), "input").empty()) << GetParam();

  RecordingServer server;
  TranscriptCaseRun run = RunTranscriptCase(GetParam(), server);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.messages.empty());
  EXPECT_TRUE(run.error_boxes.empty());
  // The expected text was read above, before this rewrite, so a run that changes a transcript
  // still fails once and passes the next time. Binary mode keeps the line ends exactly as
  // recorded.
  if (std::getenv("TABELKO_WRITE_TRANSCRIPTS")) {
    std::ofstream(std::string(TABELKO_TRANSCRIPTS_DIR) + "/" + GetParam() + ".transcript.txt", std::ios::binary)
        << server.Transcript();
  }
  EXPECT_EQ(server.Transcript(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterTranscriptTest, ::testing::ValuesIn(kTranscriptCases),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tabelko
