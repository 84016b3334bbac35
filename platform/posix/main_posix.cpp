/*
 * Runs the program on the POSIX platform; RunProgram's result becomes the exit status.
 */
#include "Project1/entry.h"
#include "platform/posix/posix_platform.h"

int main(int argc, char** argv) {
  tabelko::PosixPlatform platform(argc, argv);
  return tabelko::RunProgram(platform);
}
