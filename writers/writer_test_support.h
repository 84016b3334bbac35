// A run over the recording automation server, for the writers' tests.
#pragma once

#include <string>

#include "Project1/base/run_state.h"
#include "Project1/base/settings.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/recording_server.h"

namespace tabelko {

/// A run whose spreadsheet and document servers record every call, with the
/// section defaults of an input named data.txt.
struct WriterRun {
  FakePlatform os;
  RecordingServer server;
  RunState run{os};

  WriterRun() {
    for (const char* prog_id : {"excel.application", "word.application"}) {
      os.RegisterServer(prog_id, [this, prog_id](const TextCodec* codec) { return server.CreateHandle(prog_id, codec); });
    }
    run.InputPath = "C:\\Data\\data.txt";
    ResetSectionSettings(run);
  }
  std::string Transcript() const { return server.Transcript(); }
};

}  // namespace tabelko
