// The shared whole-program cases of tests/transcripts/ (docs/TRANSCRIPTS.md):
// their names, and a run of the program over one of them with every
// automation call going through a recording server.  The including target
// defines TABELKO_TRANSCRIPTS_DIR.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "writers/writer_test_support.h"

namespace tabelko {

/// Every case, by the name its two files start with.
inline constexpr const char* kTranscriptCases[] = {
    "word_two_tables",       "excel_two_blocks",        "excel_vertical_header",
    "finish_by_last_section", "word_block_without_rows", "word_shading_follows_header_show",
    "word_orientation_once", "implicit_excel_block",
};

/// The case's input ("input") or expected transcript ("transcript"), whole;
/// empty when it cannot be read.
inline std::string TranscriptCaseFile(const std::string& name, const std::string& part) {
  std::ifstream in(std::string(TABELKO_TRANSCRIPTS_DIR) + "/" + name + "." + part + ".txt", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

/// What the program left on the fake platform.
struct TranscriptCaseRun {
  int status;
  std::vector<std::string> messages;
  std::vector<std::string> error_boxes;
};

/// Runs the whole program over the input of case |name| on a fake platform,
/// on a file of that very name (so the default titles are the case's), with
/// every automation object made by |server|.
inline TranscriptCaseRun RunTranscriptCase(const std::string& name, RecordingServer& server) {
  ProgramRun program(CodePage::SingleByte(), "C:\\Data\\" + name + ".input.txt");
  for (const char* prog_id : {"excel.application", "word.application"}) Serve(program.os, server, prog_id);
  int status = program.Run(TranscriptCaseFile(name, "input"));
  return {status, program.os.messages, program.os.error_boxes};
}

}  // namespace tabelko
