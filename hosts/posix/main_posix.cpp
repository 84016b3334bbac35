#include <sys/stat.h>

#include <algorithm>
#include <iostream>

#include "Project1/entry.h"
#include "hosts/posix/command_options.h"
#include "hosts/posix/language.h"
#include "hosts/posix/posix_platform.h"
#include "platform/texts.h"

namespace {

// A question that nobody could answer is a usage error, like an unknown option.
constexpr int kStatusUsage = 2;
constexpr int kStatusFailure = 1;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One run over the platform's arguments; a folder given as the file is
// named as one.
int RunOnce(tabelko::PosixPlatform& platform) {
  std::vector<std::string> args = platform.Arguments();
  if (args.size() == 1 && IsFolder(args[0])) {
    platform.ShowMessageAbout(args[0], tabelko::TextFor(tabelko::UserText::IsFolder));
    return kStatusFailure;
  }
  return tabelko::RunProgram(platform);
}

// Several files: one run each, in the order given; the worst status (2 over
// 1 over 0).  Cancel and Ctrl+C end the process, and so the rest.
int RunEach(tabelko::PosixPlatform& platform, const std::vector<std::string>& files) {
  int worst = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    platform.BeginFile(files[i], i + 1, files.size());
    worst = std::max(worst, RunOnce(platform));
  }
  platform.EndSelection();
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  tabelko::OpenClosedStandardStreams();
  tabelko::PosixPlatform platform(argc, argv);
  tabelko::UseUserLanguage(platform.ModuleFileName());
  if (auto status = tabelko::AnswerOption(platform, std::cout, std::cerr)) return *status;
  const std::vector<std::string>& files = platform.Options().files;
  int status = files.size() >= 2 ? RunEach(platform, files) : RunOnce(platform);
  return platform.QuestionUnanswered() ? kStatusUsage : status;
}
