// The options a Linux user tries first: --help, -h and --version.
#pragma once

#include <optional>
#include <ostream>

namespace tabelko {

class PosixPlatform;

/// Answers a single argument that names no file and starts with "-" (and
/// comes after no "--"): the usage or the version on |out| (status 0), or,
/// for an option the program does not know, the usage on |err| (status 2).
/// nullopt when the command line is left to the run.
std::optional<int> AnswerOption(PosixPlatform& os, std::ostream& out, std::ostream& err);

}  // namespace tabelko
