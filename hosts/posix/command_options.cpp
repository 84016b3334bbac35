#include "hosts/posix/command_options.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Project1/sendto.h"
#include "common/paths.h"
#include "hosts/posix/posix_platform.h"
#include "platform/texts.h"

namespace tabelko {

namespace {

constexpr int kStatusUsage = 2;

std::string Usage(PosixPlatform& os) {
  std::string program(FileNamePart(os.ModuleFileName(), os.AnsiCodePage(), os.PathDelimiters()));
  // The name is already in the locale's bytes: it goes in after the conversion.
  return FillPattern(os.LocaleText(TextFor(UserText::Usage)), {program, program});
}

// Writes |text| to |stream|; 0, or 1 with a message when it did not take it.
int WriteOut(PosixPlatform& os, std::ostream& stream, std::ostream& err, const std::string& text) {
  stream << text << std::flush;
  if (stream) return 0;
  err << os.LocaleText(TextFor(UserText::CannotWriteOutput)) << std::endl;
  return 1;
}

}  // namespace

std::optional<int> AnswerOption(PosixPlatform& os, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args = os.Arguments();
  if (os.OptionsEnded() || args.size() != 1 || !args[0].starts_with('-') || FileExists(os, args[0])) {
    return std::nullopt;
  }
  const std::string& option = args[0];
  if (option == "--help" || option == "-h") return WriteOut(os, out, err, Usage(os));
  if (option == "--version") return WriteOut(os, out, err, os.LocaleText(VersionLine()) + "\n");
  err << Usage(os) << std::flush;
  return kStatusUsage;
}

}  // namespace tabelko
