// Whole-program runs over the recording server, each compared with its
// expected transcript under tests/transcripts/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Project1/entry.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/recording_server.h"

namespace tabelko {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class TranscriptCaseTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TranscriptCaseTest, RunMakesExactlyTheExpectedCalls) {
  const std::string base = std::string(TABELKO_TRANSCRIPTS_DIR) + "/" + GetParam();
  const std::string input = ReadFile(base + ".input.txt");
  ASSERT_FALSE(input.empty()) << base;

  FakePlatform os;
  RecordingServer server;
  for (const char* prog_id : {"excel.application", "word.application"}) {
    os.RegisterServer(prog_id, [&server, prog_id](const TextCodec* codec) { return server.CreateHandle(prog_id, codec); });
  }
  // Named as the file itself, so that the default titles match a run on it.
  const std::string path = std::string("C:\\Data\\") + GetParam() + ".input.txt";
  os.AddFolder("C:\\Data");
  os.AddFile(path, input);
  os.args = {path};

  EXPECT_EQ(RunProgram(os), 0);
  EXPECT_TRUE(os.messages.empty());
  EXPECT_TRUE(os.error_boxes.empty());
  if (std::getenv("TABELKO_WRITE_TRANSCRIPTS")) {
    std::ofstream(base + ".transcript.txt", std::ios::binary) << server.Transcript();
  }
  EXPECT_EQ(server.Transcript(), ReadFile(base + ".transcript.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TranscriptCaseTest,
                         ::testing::Values("word_two_tables", "excel_two_blocks", "excel_vertical_header",
                                           "finish_by_last_section", "word_block_without_rows",
                                           "word_shading_follows_header_show", "word_orientation_once",
                                           "implicit_excel_block"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tabelko
