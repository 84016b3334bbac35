#include <iostream>

#include "Project1/entry.h"
#include "hosts/posix/command_options.h"
#include "hosts/posix/language.h"
#include "hosts/posix/posix_platform.h"

namespace {

// A question that nobody could answer is a usage error, like an unknown option.
constexpr int kStatusUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  tabelko::OpenClosedStandardStreams();
  tabelko::PosixPlatform platform(argc, argv);
  tabelko::UseUserLanguage(platform.ModuleFileName());
  if (auto status = tabelko::AnswerOption(platform, std::cout, std::cerr)) return *status;
  int status = tabelko::RunProgram(platform);
  return platform.QuestionUnanswered() ? kStatusUsage : status;
}
