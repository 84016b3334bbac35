/*
 * Runs ParseCommandLine over a table of argument lists and compares the files, the folder, the
 * open flag and the two error fields with what each row expects. Which names exist is answered
 * from a set in memory, so no case depends on the disk.
 */
#include "hosts/posix/command_options.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tabelko {
namespace {

TEST(ParseCommandLine, OptionsAnywhereFilesInTheirOrder) {
  const std::set<std::string> existing = {"--help", "-report.txt"};
  // Only the two names that look like options exist here. a.txt does not, yet rows expect it among
  // the files, so a plain word must pass without being found.
  auto names_file = [&](const std::string& arg) { return existing.count(arg) > 0; };
  using Files = std::vector<std::string>;
  const struct {
    Files args;
    Files files;
    std::string folder;  ///< "-" for none given
    bool open;
    std::string unknown, needs_value;
  } cases[] = {
      {{"a.txt", "--open", "b.txt"}, {"a.txt", "b.txt"}, "-", true, "", ""},
      {{"-o", "out", "a.txt"}, {"a.txt"}, "out", false, "", ""},
      {{"a.txt", "-oout"}, {"a.txt"}, "out", false, "", ""},
      {{"--output-dir=out", "a.txt", "--output-dir", "x"}, {"a.txt"}, "x", false, "", ""},
      {{"--output-dir="}, {}, "", false, "", ""},  // given, empty: refused as no folder
      {{"a.txt", "-o"}, {"a.txt"}, "-", false, "", "-o"},
      {{"-x", "a.txt", "--quiet"}, {"a.txt"}, "-", false, "-x", ""},
      {{"-"}, {}, "-", false, "-", ""},  // no standard input
      {{"--", "-x", "--open"}, {"-x", "--open"}, "-", false, "", ""},
      // A file of that name is a file, whatever it looks like.
      {{"--help", "-report.txt"}, {"--help", "-report.txt"}, "-", false, "", ""},
  };
  for (const auto& c : cases) {
    CommandLine line = ParseCommandLine(c.args, names_file);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(line.files, c.files) << shown;
    // An empty folder that was given compares as "", none given as "-", so the two cannot be
    // confused.
    EXPECT_EQ(line.output_folder_given ? line.output_folder : "-", c.folder) << shown;
    EXPECT_EQ(line.open, c.open) << shown;
    EXPECT_EQ(line.unknown, c.unknown) << shown;
    EXPECT_EQ(line.needs_value, c.needs_value) << shown;
  }
}

}  // namespace
}  // namespace tabelko
