/*
 * Turns the argument list into a CommandLine, then answers whatever can be settled before a file
 * is converted. Parsing prints nothing and never stops early: mistakes are stored as text in the
 * result. AnswerOption later takes the CommandLine from the platform and weighs it in a fixed
 * order, mistakes first. A returned status means the run is already answered, while nullopt lets
 * it go on.
 */
#include "hosts/posix/command_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <string>
#include <vector>

#include "Project1/sendto.h"
#include "common/paths.h"
#include "hosts/posix/posix_platform.h"
#include "hosts/posix/terminal_text.h"
#include "platform/texts.h"

namespace tabelko {

namespace {

// Differs from the 1 that WriteOut returns, so a script can tell a wrong command line from output
// that could not be written.
constexpr int kStatusUsage = 2;

constexpr std::string_view kOutputLong = "--output-dir";
constexpr std::string_view kOutputShort = "-o";

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args,
                             const std::function<bool(const std::string&)>& names_file) {
  CommandLine line;
  auto unknown = [&](const std::string& option) {
    if (line.unknown.empty()) line.unknown = option;
  };
  // The last folder given wins. The flag tells an empty value, as in "--output-dir=", from no
  // option at all; the empty one is refused later as no such folder.
  auto output_folder = [&](std::string folder) {
    line.output_folder = std::move(folder);
    line.output_folder_given = true;
  };
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The file test comes before the option names, so an existing file called "--help" is taken as
    // a file. A lone "-" fails all three conditions and ends up as unknown; an empty argument
    // counts as a file.
    if (options_ended || (arg.size() > 1 && arg[0] == '-' && names_file(arg)) || !arg.starts_with('-')) {
      line.files.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "--open") {
      line.open = true;
    } else if (arg == kOutputLong || arg == kOutputShort) {
      if (i + 1 == args.size()) {
        if (line.needs_value.empty()) line.needs_value = arg;
      } else {
        // The next argument is the value whatever it looks like: "-o --help" names a folder
        // "--help" and asks for no help.
        output_folder(args[++i]);
      }
    } else if (arg.starts_with(std::string(kOutputLong) + "=")) {
      output_folder(arg.substr(kOutputLong.size() + 1));
    } else if (arg.starts_with(kOutputShort) && !arg.starts_with("--")) {
      // The rest of the argument is the folder as it stands: "-oout" gives "out", "-o=out" gives
      // "=out", and "-open" gives "pen".
      output_folder(arg.substr(kOutputShort.size()));
    } else {
      unknown(arg);
    }
  }
  return line;
}

namespace {

std::string ProgramName(PosixPlatform& os) {
  return std::string(FileNamePart(os.ModuleFileName(), os.AnsiCodePage(), os.PathDelimiters()));
}

// The README installed with the program: under the prefix it runs from,
// else where the build would install it.
std::string ReadmePath(const std::string& program_path) {
  size_t slash = program_path.rfind('/');
  if (slash != std::string::npos) {
    std::string prefix = program_path.substr(0, slash) + "/..";
    char resolved[PATH_MAX];
    std::string beside = prefix + "/" + TABELKO_DOCDIR + "/README.md";
    // realpath takes the ".." out of the path shown to the user. The path returned below is not
    // tested for existence.
    if (::access(beside.c_str(), R_OK) == 0 && ::realpath(beside.c_str(), resolved)) return resolved;
  }
  return std::string(TABELKO_FULL_DOCDIR) + "/README.md";
}

std::string Usage(PosixPlatform& os) {
  std::string program = ProgramName(os);
  // The name and the path are already in the locale's bytes: they go in after the conversion.
  return FillPattern(os.LocaleText(TextFor(UserText::Usage)),
                     {program, program, program, ReadmePath(os.ModuleFileName())});
}

// Writes |text| to |stream|; 0, or 1 with a message when it did not take it.
int WriteOut(PosixPlatform& os, std::ostream& stream, std::ostream& err, const std::string& text) {
  // Without the flush a full disk could go unnoticed, as the text might still sit in the buffer
  // when the stream is tested.
  stream << text << std::flush;
  if (stream) return 0;
  err << os.LocaleText(TextFor(UserText::CannotWriteOutput)) << std::endl;
  return 1;
}

// A mistake in the command line, in the usual form of a command's.
int UsageError(PosixPlatform& os, std::ostream& err, UserText what, const std::string& option) {
  std::string program = ProgramName(os);
  err << program << ": " << FillPattern(os.LocaleText(TextFor(what)), {EscapeControlCharacters(option, os.LocaleIsUtf8())})
      << "\n"
      << FillPattern(os.LocaleText(TextFor(UserText::TryHelp)), {program}) << "\n"
      << std::flush;
  return kStatusUsage;
}

// The reason |folder| cannot take the outputs; nullopt when it can.
std::optional<UserText> OutputFolderRefusal(const std::string& folder) {
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return UserText::NoSuchFolder;
  // Creating a file in a folder takes search permission as well as write permission.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return UserText::FolderNotWritable;
  return std::nullopt;
}

}  // namespace

std::optional<int> AnswerOption(PosixPlatform& os, std::ostream& out, std::ostream& err) {
  const CommandLine& line = os.Options();
  // Mistakes go before help, so "--help --bogus" ends with status 2 and prints no usage.
  if (!line.unknown.empty()) return UsageError(os, err, UserText::UnknownOption, line.unknown);
  if (!line.needs_value.empty()) return UsageError(os, err, UserText::OptionNeedsValue, line.needs_value);
  if (line.help) return WriteOut(os, out, err, Usage(os));
  if (line.version) return WriteOut(os, out, err, os.LocaleText(VersionLine()) + "\n");
  if (line.files.empty() && (line.open || line.output_folder_given)) {
    return UsageError(os, err, UserText::NoFileGiven, "");
  }
  if (line.output_folder_given) {
    if (auto refusal = OutputFolderRefusal(line.output_folder)) {
      err << ProgramName(os) << ": " << EscapeControlCharacters(line.output_folder, os.LocaleIsUtf8()) << ": "
          << os.LocaleText(TextFor(*refusal)) << "\n"
          << std::flush;
      return kStatusUsage;
    }
  }
  return std::nullopt;
}

}  // namespace tabelko
