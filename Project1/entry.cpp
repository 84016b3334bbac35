#include "Project1/entry.h"

#include <exception>
#include <new>

#include "Project1/input_reader.h"
#include "Project1/base/run_state.h"
#include "Project1/sendto.h"
#include "common/paths.h"
#include "platform/error.h"
#include "platform/texts.h"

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

constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;

// A file run: prepares the run state, reads the file and cleans up.  A
// failure that names no file of its own is about the input, at the line
// being handled.
void RunFile(RunState& run, const std::string& argument) {
  run.InputPath = ToLongPathName(run.os, argument);
  if (run.InputPath.empty()) run.InputPath = argument;
  run.os.SetInputPath(run.InputPath);
  run.FieldScratch.clear();
  run.DataFormatList.clear();
  run.InputCodec = nullptr;
  run.InputHasBom = false;
  run.InputIsUtf8 = false;
  run.CurrentSection = nullptr;
  run.LineNumber = 0;
  run.FirstSectionTold = false;
  run.HeaderFields = -1;
  run.WiderLines = 0;
  run.FirstWiderLine = 0;
  try {
    FileRunCleanup cleanup(run);
    ProcessInputFile(run, argument);
  } catch (AppError& error) {
    if (error.path().empty()) error.SetPlace(argument, run.LineNumber);
    throw;
  } catch (const std::bad_alloc&) {
    // A long field's scratch may hold most of what there was; the message
    // needs a little.  The line reader's buffer went with ProcessInputFile.
    std::string().swap(run.FieldScratch);
    AppError error(ErrorKind::OutOfMemory, TextFor(UserText::OutOfMemory));
    error.SetPlace(argument, run.LineNumber);
    throw error;
  }
}

// The mode's exit status when it ends without a failure: a missing file is
// a failure, more than one file a usage error, and a Send To setup that could
// not change a menu a failure.
int RunMode(RunState& run) {
  std::vector<std::string> args = run.os.Arguments();
  if (args.empty()) {
    return RunSendToSetup(run.os) ? 0 : 1;
  } else if (args.size() >= 2) {
    run.os.ShowMessage(TextFor(UserText::OneFileOnly));
    return kStatusUsage;
  } else if (!FileExists(run.os, args[0])) {
    run.os.ShowMessageAbout(args[0], TextFor(UserText::NoSuchFile));
    return kStatusFailure;
  } else {
    RunFile(run, args[0]);
  }
  return 0;
}

void ShowGeneralError(Platform& os, const AppError& error) {
  std::string module = os.ToUtf8(FileNamePart(os.ModuleFileName(), os.AnsiCodePage(), os.PathDelimiters()));
  os.ShowGeneralError(error, GeneralErrorText(error, module));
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

// What a run that failed leaves: no page (an older one keeps its bytes), and
// workbooks and documents that the platform saves as far as they got.
void EndFailedRun(RunState& run) {
  AbandonWriters(run);
  run.os.SetRunFailed();
}

}  // namespace

int RunProgram(Platform& os, std::span<const Target> targets) {
  RunState run(os);
  run.Targets = targets;
  int status = 0;
  try {
    status = RunMode(run);
  } catch (const AppError& error) {
    ShowGeneralError(os, error);
    status = kStatusFailure;
  } catch (const std::bad_alloc&) {
    ShowOutOfMemory(os);
    status = kStatusFailure;
  }
  if (status != 0) EndFailedRun(run);
  ReleaseWriters(run);
  if (!ShutDown(os)) status = kStatusFailure;
  return status;
}

}  // namespace tabelko
