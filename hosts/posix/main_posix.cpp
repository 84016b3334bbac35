#include <iostream>

#include "Project1/entry.h"
#include "hosts/posix/command_options.h"
#include "hosts/posix/posix_platform.h"

int main(int argc, char** argv) {
  tabelko::PosixPlatform platform(argc, argv);
  if (auto status = tabelko::AnswerOption(platform, std::cout, std::cerr)) return *status;
  return tabelko::RunProgram(platform);
}
