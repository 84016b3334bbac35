// The whole program on the real POSIX platform: the fuzz input is the input
// file, in a scratch folder, and the built-in spreadsheet and document servers
// save real workbooks and documents beside it, each read back by the content
// check (the large parts through the scanner, the others through the XML
// parser, what they hold against what was written) before it is published.
// Whatever the bytes, the run ends with status 0 or 1, leaves the input as it
// was and no hidden file behind, every workbook and document it published
// reads back whole, every XML part well-formed to its end and read by the
// scanner as libxml2 reads it, and no save fails: the scratch folder has
// room, so a save refused by the content check means a file that does not
// hold what was written (as a cell of characters XML cannot carry once made).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Project1/entry.h"
#include "office/archive_check.h"
#include "office/tests/reference_xml.h"
#include "hosts/posix/posix_platform.h"
#include "platform/texts.h"
#include "tests/test_folder.h"

namespace {

constexpr std::array<std::string_view, 1> kWorkbookParts = {"xl/worksheets/sheet1.xml"};
constexpr std::array<std::string_view, 1> kDocumentParts = {"word/document.xml"};

std::string folder;    ///< where the input lies and the run writes
std::string messages;  ///< the file that takes standard error during a run

void Check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  std::abort();
}

std::vector<std::string> Entries() {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  Check(dir != nullptr, "the scratch folder is gone");
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void CheckArchive(const std::string& name, std::span<const std::string_view> parts) {
  int fd = ::open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  Check(fd >= 0, name + " cannot be opened");
  tabelko::Status whole = tabelko::office::VerifyArchive(fd, parts);
  ::close(fd);
  Check(whole.ok(), name + " is not whole: " + whole.reason());
}

// What the run says on standard error, kept in |messages|.
class KeptMessages {
 public:
  KeptMessages() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    int fd = ::open(messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Check(saved_ >= 0 && fd >= 0, "standard error cannot be kept");
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~KeptMessages() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  KeptMessages(const KeptMessages&) = delete;
  KeptMessages& operator=(const KeptMessages&) = delete;

 private:
  int saved_;
};

// The words of every failed save: the text between its two places.
std::string CannotSaveWords() {
  std::string_view text = tabelko::TextFor(tabelko::UserText::CannotSave);
  return std::string(text.substr(2, text.find(": %s") - 2));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Messages on standard error, no viewer started.
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  // Removed with everything in it when the fuzzer ends.
  static tabelko::TestFolder scratch("office_fuzz");
  folder = scratch / "run";
  messages = scratch / "messages";
  Check(::mkdir(folder.c_str(), 0700) == 0, "no scratch folder");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = folder + "/data.txt";
  const std::string contents(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(input, std::ios::binary);
    out << contents;
  }
  std::string program = "tabelko";
  std::array<char*, 2> argv = {program.data(), const_cast<char*>(input.c_str())};
  int status;
  {
    KeptMessages kept;
    tabelko::PosixPlatform platform(static_cast<int>(argv.size()), argv.data());
    status = tabelko::RunProgram(platform);
  }
  Check(status == 0 || status == 1, "exit status other than 0 or 1");
  const std::string said = ReadAll(messages);
  Check(said.find(CannotSaveWords()) == std::string::npos, "a save failed: " + said);
  Check(ReadAll(input) == contents, "the input file was changed");
  for (const std::string& differ : tabelko::office::testing::ScannerDisagreements(folder)) Check(false, differ);
  for (const std::string& name : Entries()) {
    Check(name[0] != '.', "hidden file left behind: " + name);
    if (name.ends_with(".xlsx")) CheckArchive(name, kWorkbookParts);
    if (name.ends_with(".docx")) CheckArchive(name, kDocumentParts);
    ::unlink((folder + "/" + name).c_str());
  }
  return 0;
}
