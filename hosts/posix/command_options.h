// The command line of the Linux program: its options, in the usual form of
// a command, and the files to convert.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tabelko {

class PosixPlatform;

/// What the command line asks for.
struct CommandLine {
  std::vector<std::string> files;
  bool help = false;
  bool version = false;
  bool open = false;          ///< --open: open the outputs, as DATA_SHOW says, also from a terminal
  std::string output_folder;  ///< --output-dir / -o; empty: beside each input
  bool output_folder_given = false;
  std::string unknown;        ///< the first option the program does not know
  std::string needs_value;    ///< an option given without its value
};

/// Reads |args| (the program's own name left out).  Options may stand
/// before, between and after the files; "--" ends them.  An argument that
/// |names_file| says names an existing file is a file, whatever it looks
/// like.  "-" is no file: the program reads no standard input.
CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             const std::function<bool(const std::string&)>& names_file);

/// Answers what needs no file run: the usage or the version on |out|
/// (status 0); an unknown option, an option without its value, options
/// with no file, or an output folder that is missing or cannot be written,
/// on |err| (status 2).  nullopt when the files are to be converted (or,
/// with no file, the Send To setup is to run).
std::optional<int> AnswerOption(PosixPlatform& os, std::ostream& out, std::ostream& err);

}  // namespace tabelko
