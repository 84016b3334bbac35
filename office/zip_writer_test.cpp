// The ZIP writer's packages read back part for part with libzip and with
// Python's zipfile (which the document readers use), in the usual fields
// and in the ZIP64 ones, the last part moved or not; a failed write is
// reported.
#include "office/zip_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/file_size_limit.h"
#include "office/tests/libzip_archives.h"
#include "office/tests/office_test_support.h"
#include "platform/errno_text.h"

namespace tabelko::office::testing {
namespace {

using ::testing::ElementsAre;

using Parts = ZipParts;

// Text that deflates to a few hundred kilobytes: lines that differ.
std::string LargeText() {
  std::string text;
  for (int i = 0; i < 60000; ++i) text += "<row n=\"" + std::to_string(i * 7919 % 100003) + "\">cell</row>\n";
  return text;
}

// Writes |parts| into |path|, the last one deflated straight into the file
// in pieces.  The first part reads |early| until the last one's first bytes
// are placed, and its own bytes at the end; the progress goes to |percents|.
Status WritePackage(const std::string& path, const Parts& parts, uint64_t zip64_from, const std::string& early = "",
                    std::vector<int>* percents = nullptr) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Status::FromErrno(errno);
  bool placed = false;
  auto first_parts = [&](ZipWriter& zip) {
    Status done;
    for (size_t i = 0; i + 1 < parts.size() && done.ok(); ++i) {
      done = zip.Add(parts[i].first, i == 0 && !placed && !early.empty() ? early : parts[i].second);
    }
    placed = true;
    return done;
  };
  Status done;
  {
    StreamedPackage package(fd, parts.back().first, first_parts, zip64_from);
    const std::string& last = parts.back().second;
    for (size_t at = 0; at < last.size() && done.ok(); at += 100000) done = package.Write(last.substr(at, 100000));
    auto progress = [percents](int percent) {
      if (percents) percents->push_back(percent);
    };
    if (done.ok()) done = package.Finish(progress);
  }
  ::close(fd);
  return done;
}

struct Layout {
  const char* name;
  uint64_t zip64_from;
  std::string early;  ///< the first part until the last one's bytes are placed
};

class ZipWriterTest : public ::testing::TestWithParam<Layout> {};

TEST_P(ZipWriterTest, PartsReadBackAsTheyWereWritten) {
  ScratchFolder folder(ScratchFolder::Files::kStandIns);
  const Parts parts = {{"[Content_Types].xml", "<Types/>"}, {"empty", ""}, {"docs/日本語.txt", "表計算"},
                       {"word/document.xml", LargeText()}};
  const std::string path = folder / "package.zip";
  std::vector<int> percents;
  ASSERT_TRUE(WritePackage(path, parts, GetParam().zip64_from, GetParam().early, &percents).ok());
  EXPECT_EQ(ReadWithLibzip(path), parts);
  // A move is told piece by piece, rising to 100; the end is told in any case.
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
  EXPECT_THAT(CommandLines("/usr/bin/python3 -c 'import sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "print(z.testzip())\n"
                           "print(\" \".join(\"%d\" % len(z.read(n)) for n in z.namelist()))' '" +
                           path + "'"),
              ElementsAre("None", "8 0 9 " + std::to_string(parts.back().second.size())));
  // Nothing of a move is left past the end: the file is as long as one
  // written with the final parts from the start.
  const std::string direct = folder / "direct.zip";
  ASSERT_TRUE(WritePackage(direct, parts, GetParam().zip64_from).ok());
  EXPECT_EQ(std::filesystem::file_size(path), std::filesystem::file_size(direct));
}

// The usual fields, and every size and offset in the ZIP64 ones (which a
// document takes from 4 GiB on); the last part moved when the parts before
// it come out longer (a first part that grew, or the last part's own header
// that needs the ZIP64 fields after all) or shorter.
INSTANTIATE_TEST_SUITE_P(Fields, ZipWriterTest,
                         ::testing::Values(Layout{"Usual", 0xFFFFFFFF, ""}, Layout{"Zip64", 0, ""},
                                           Layout{"Zip64Late", 100000, ""}, Layout{"Longer", 0xFFFFFFFF, "<T/>"},
                                           Layout{"Shorter", 0xFFFFFFFF, "<Types>a longer first part</Types>"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZipWriterFailureTest, AFailedWriteIsReported) {
  ScratchFolder folder(ScratchFolder::Files::kStandIns);
  Status done;
  {
    FileSizeLimit limit(1000);
    done = WritePackage(folder / "package.zip", {{"a", "x"}, {"b", LargeText()}}, 0xFFFFFFFF);
  }
  EXPECT_EQ(done.reason(), ErrnoReason(EFBIG));
}

}  // namespace
}  // namespace tabelko::office::testing
