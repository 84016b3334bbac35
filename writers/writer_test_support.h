// Runs for the writers' tests: a writer's operations over the recording
// automation server, or the whole program over one input file.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Project1/base/run_state.h"
#include "Project1/base/settings.h"
#include "Project1/entry.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/recording_server.h"

namespace tabelko {

/// |lines| joined, each ended by CR LF.
inline std::string Crlf(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

/// Lets |server| answer |prog_id| on |os|.
inline void Serve(FakePlatform& os, RecordingServer& server, const char* prog_id) {
  os.RegisterServer(prog_id, [&server, prog_id](const TextCodec* codec) { return server.CreateHandle(prog_id, codec); });
}

/// The lines |server| logged that hold |text|.
inline std::vector<std::string> LinesWith(const RecordingServer& server, std::string_view text) {
  std::vector<std::string> out;
  for (const std::string& line : server.Lines()) {
    if (line.find(text) != std::string::npos) out.push_back(line);
  }
  return out;
}

/// The whole program over one input file on a fake platform.
class ProgramRun {
 public:
  /// Run puts the input at |input_path| unless told otherwise; its folder exists.
  explicit ProgramRun(CodePage cp = CodePage::SingleByte(), std::string input_path = "C:\\Data\\sales.txt")
      : os(cp), input_path_(std::move(input_path)) {
    os.AddFolder(input_path_.substr(0, input_path_.rfind('\\')));
  }
  /// Runs the program on |input| at |path| (the default when empty); the exit status.
  int Run(const std::string& input, const std::string& path = {}) {
    const std::string& at = path.empty() ? input_path_ : path;
    os.AddFile(at, input);
    os.args = {at};
    return RunProgram(os);
  }

  FakePlatform os;

 private:
  std::string input_path_;
};

/// A run whose spreadsheet and document servers record every call, with the
/// section defaults of an input named data.txt.
struct WriterRun {
  FakePlatform os;
  RecordingServer server;
  RunState run{os};

  WriterRun() {
    for (const char* prog_id : {"excel.application", "word.application"}) Serve(os, server, prog_id);
    run.InputPath = "C:\\Data\\data.txt";
    ResetSectionSettings(run);
  }
  std::string Transcript() const { return server.Transcript(); }
};

}  // namespace tabelko
