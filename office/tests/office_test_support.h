// Helpers of the office server tests: a UTF-8 code page, a host that logs
// what it was asked, scratch folders whose packages must pass the schemas,
// and the real readers' view of a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "office/office.h"
#include "office/tests/reference_xml.h"
#include "platform/codepage.h"
#include "tests/test_folder.h"

namespace tabelko::office::testing {

class LoggingHost : public OfficeHost {
 public:
  void ShowMessage(std::string_view utf8) override { messages.emplace_back(utf8); }
  void OpenDocument(const std::string& path) override { opened.push_back(path); }
  std::string DocumentsFolder() override { return documents; }
  std::string documents;
  std::vector<std::string> messages;
  std::vector<std::string> opened;
};

/// The lines that |command| prints, with a last line "exit status STATUS"
/// when it does not exit 0.
inline std::vector<std::string> CommandLines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {"popen failed"};
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  int status = pclose(pipe);
  if (status != 0) lines.push_back("exit status " + std::to_string(status));
  return lines;
}

/// The paths of the files |servers| saved, in order.
inline std::vector<std::string> SavedPaths(const OfficeServers& servers) {
  std::vector<std::string> paths;
  for (const SavedDocument& file : servers.Saved()) paths.push_back(file.path);
  return paths;
}

/// What Debian's openpyxl or python-docx read from |path| ("xlsx" or "docx").
inline std::vector<std::string> ReadBack(const std::string& kind, const std::string& path) {
  return CommandLines("/usr/bin/python3 '" TABELKO_OFFICE_READER "' " + kind + " '" + path + "' 2>&1");
}

/// What the schema check finds wrong in the .xlsx and .docx files of |folder|.
inline std::vector<std::string> SchemaProblems(const std::string& folder) {
  return CommandLines("/usr/bin/python3 '" TABELKO_OOXML_CHECK "' '" + folder + "' 2>&1");
}

/// A fresh folder, removed with everything in it at the end of the test
/// unless OFFICE_TEST_KEEP is set (to open the files by hand).
class ScratchFolder : public TestFolder {
 public:
  /// What the .xlsx and .docx files left in the folder hold: packages that
  /// must pass the schemas, or stand-in bytes of tests on naming.
  enum class Files { kPackages, kStandIns };

  explicit ScratchFolder(Files files = Files::kPackages) : TestFolder("office_test"), files_(files) {}
  /// Every file a test leaves here must pass the schemas, whether or not
  /// the test reads it back, and the scanner must read each of its parts
  /// as the XML parser does.
  ~ScratchFolder() {
    if (files_ == Files::kPackages) {
      for (const std::string& problem : SchemaProblems(path())) ADD_FAILURE() << problem;
    }
    for (const std::string& problem : ScannerDisagreements(path())) ADD_FAILURE() << problem;
    if (std::getenv("OFFICE_TEST_KEEP")) {
      std::fprintf(stderr, "kept %s\n", path().c_str());
      Keep();
    }
  }

 private:
  Files files_;
};

}  // namespace tabelko::office::testing
