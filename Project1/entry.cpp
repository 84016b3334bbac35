#include "Project1/entry.h"

#include <exception>
#include <new>

#include "Project1/input_reader.h"
#include "Project1/base/run_state.h"
#include "Project1/sendto.h"
#include "common/paths.h"
#include "platform/error.h"
#include "platform/texts.h"
#include "writers/writers.h"

namespace tabelko {

namespace {

// Closes the input and empties the run's lists when the file run ends,
// however it ends.
class FileRunCleanup {
 public:
  explicit FileRunCleanup(RunState& run) : run_(run) {}
  ~FileRunCleanup() noexcept(false) {
    auto file = std::move(run_.InputFile);
    run_.FieldScratch.clear();
    run_.DataFormatList.clear();
    if (!file) return;
    if (std::uncaught_exceptions() == 0) {
      file->Close();
      return;
    }
    try {
      file->Close();
    } catch (const AppError&) {
      // The failure already on its way is the one to report.
    }
  }
  FileRunCleanup(const FileRunCleanup&) = delete;
  FileRunCleanup& operator=(const FileRunCleanup&) = delete;

 private:
  RunState& run_;
};

// A file run: prepares the run state, reads the file and cleans up.
void RunFile(RunState& run, const std::string& argument) {
  run.InputPath = ToLongPathName(run.os, argument);
  if (run.InputPath.empty()) run.InputPath = argument;
  run.os.SetInputPath(run.InputPath);
  run.FieldScratch.clear();
  run.DataFormatList.clear();
  run.InputCodec = nullptr;
  run.InputHasBom = false;
  run.CurrentSection = SectionKind::None;
  run.ExcelRow = 0;
  run.FirstSectionTold = false;
  FileRunCleanup cleanup(run);
  ProcessInputFile(run, argument);
}

void RunMode(RunState& run) {
  std::vector<std::string> args = run.os.Arguments();
  if (args.empty()) {
    RunSendToSetup(run.os);
  } else if (args.size() >= 2) {
    run.os.ShowMessage(TextFor(UserText::OneFileOnly));
  } else if (!FileExists(run.os, args[0])) {
    run.os.ShowMessage(TextFor(UserText::NoSuchFile));
  } else {
    RunFile(run, args[0]);
  }
}

void ShowGeneralError(Platform& os, const AppError& error) {
  std::string module = os.ToUtf8(FileNamePart(os.ModuleFileName(), os.AnsiCodePage(), os.PathDelimiters()));
  os.ShowErrorBox(GeneralErrorText(error, module));
}

void ShowOutOfMemory(Platform& os) { ShowGeneralError(os, AppError(ErrorKind::OutOfMemory, TextFor(UserText::OutOfMemory))); }

// The platform's last step (saving what the servers hold); false when it failed.
bool ShutDown(Platform& os) {
  try {
    return os.Shutdown();
  } catch (const std::bad_alloc&) {
    ShowOutOfMemory(os);
    return false;
  }
}

}  // namespace

int RunProgram(Platform& os) {
  RunState run(os);
  int status = 0;
  try {
    RunMode(run);
  } catch (const AppError& error) {
    ShowGeneralError(os, error);
    status = 1;
  } catch (const std::bad_alloc&) {
    // A long field's scratch may hold most of what there was; the box needs
    // a little.  The line reader's buffer went with ProcessInputFile.
    std::string().swap(run.FieldScratch);
    ShowOutOfMemory(os);
    status = 1;
  }
  ReleaseAutomationHandles(run);
  if (!ShutDown(os)) status = 1;
  return status;
}

}  // namespace tabelko
