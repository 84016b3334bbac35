// A target added by the recipe of docs/ARCHITECTURE.md ("How to add an
// output target") in the tests alone: a [CSV] section whose data lines go,
// as they came, into a file beside the input, made through CreateOutput.
// It is one row added to the program's table and one writer, and the POSIX
// program treats its file as a file of its own kind beside the page.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Project1/base/run_state.h"
#include "Project1/entry.h"
#include "Project1/input_reader.h"
#include "common/paths.h"
#include "hosts/posix/posix_platform.h"
#include "platform/texts.h"
#include "tests/test_folder.h"

namespace tabelko {
namespace {

// The writer's file.  A writer of the program keeps it in RunState; the
// tests cannot add a member there, so it waits here, one run at a time.
std::unique_ptr<WritableFile>& CsvFile() {
  static std::unique_ptr<WritableFile> file;
  return file;
}

// Beside the input, named as the page is, with its own extension.
std::string CsvPathFor(const RunState& run) {
  std::string page = HtmlPathFor(run.InputPath, run.os.AnsiCodePage(), run.os.PathDelimiters());
  return page.substr(0, page.rfind('.')) + ".csv";
}

// The file starts at the first [CSV] tag; later sections go on in it.
const TargetWriter kCsvWriter = {
    .enter =
        [](RunState& run) {
          if (!CsvFile()) CsvFile() = run.os.CreateOutput(CsvPathFor(run), OutputKind::Other);
        },
    .write_line =
        [](RunState& run, std::string_view line) {
          FieldCursor fields(line, run.cp(), run.FieldScratch);
          size_t count = 0;
          for (std::string_view field; fields.Next(field);) ++count;
          CsvFile()->Write(std::string(line) + "\n");
          return count;
        },
    .finish =
        [](RunState&) {
          if (!CsvFile()) return;
          CsvFile()->Close();
          CsvFile().reset();
        },
    .abandon = [](RunState&) { CsvFile().reset(); },
};

// The program's table with the one row added.
std::vector<Target> TableWithCsv() {
  std::vector<Target> table(OutputTargets().begin(), OutputTargets().end());
  table.push_back({.tag = "[CSV]", .writer = &kCsvWriter});
  return table;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AddedTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No dialog and no progress window: what the run says goes to standard error.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
    CsvFile().reset();
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

  // Runs the program over |text| as the file sales.txt with the [CSV] row added.
  int Run(const std::string& text) {
    std::ofstream(input_) << text;
    char* argv[] = {const_cast<char*>("tabelko"), input_.data()};
    PosixPlatform os(2, argv);
    std::vector<Target> table = TableWithCsv();
    int status = RunProgram(os, table);
    written_ = os.WrittenList();
    page_line_ = os.LocaleText(FormatText(UserText::PageWritten, ""));
    file_line_ = os.LocaleText(FormatText(UserText::FileWritten, ""));
    return status;
  }

  TestFolder folder_{"tabelko-target"};
  std::string input_ = folder_ / "sales.txt";
  std::string written_;  ///< the list of files written, as a terminal would get it
  std::string page_line_, file_line_;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Wherever the section stands, the file is written and listed after the
// page: the rows' order is the order of the finishing steps.
TEST_F(AddedTargetTest, ItsFileIsWrittenAndListedBesideThePage) {
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"after the page", "[HTML]\r\n[DATA]\r\na,b\r\n[CSV]\r\n[DATA]\r\n1,2\r\n\"3\",4,5\r\n"},
      {"before the page", "[CSV]\r\n[DATA]\r\n1,2\r\n\"3\",4,5\r\n[HTML]\r\n[DATA]\r\na,b\r\n"},
      {"in two sections", "[CSV]\r\n[DATA]\r\n1,2\r\n[HTML]\r\n[DATA]\r\na,b\r\n[CSV]\r\n[DATA]\r\n\"3\",4,5\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run(c.input), 0);
    EXPECT_EQ(Read(folder_ / "sales.csv"), "1,2\n\"3\",4,5\n");
    EXPECT_NE(Read(folder_ / "sales.HTM").find("<TD>a</TD><TD>b</TD>"), std::string::npos);
    EXPECT_EQ(written_, page_line_ + (folder_ / "sales.HTM") + "\n" + file_line_ + (folder_ / "sales.csv") + "\n");
    EXPECT_EQ(folder_.Entries(), (std::vector<std::string>{"sales.HTM", "sales.csv", "sales.txt"}));
  }
}

// Any number of files of the other kind is listed, and no page is needed.
TEST_F(AddedTargetTest, WithoutAPageOnlyItsFileIsListed) {
  ASSERT_EQ(Run("[CSV]\r\n[DATA]\r\nx\r\n"), 0);
  EXPECT_EQ(Read(folder_ / "sales.csv"), "x\n");
  EXPECT_EQ(written_, file_line_ + (folder_ / "sales.csv") + "\n");
}

// A run that fails drops the file as it drops the page: neither takes its
// name, and nothing is listed.
TEST_F(AddedTargetTest, ARunThatFailsDropsItsFile) {
  std::filesystem::create_directory(folder_ / "sales.HTM");  // no page can take that name
  ASSERT_EQ(Run("[CSV]\r\n[DATA]\r\n1,2\r\n[HTML]\r\n[DATA]\r\na,b\r\n"), 1);
  EXPECT_EQ(folder_.Entries(), (std::vector<std::string>{"sales.HTM", "sales.txt"}));
  EXPECT_EQ(written_, "");
}

}  // namespace
}  // namespace tabelko
