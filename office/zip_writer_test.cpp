// The ZIP writer's packages read back part for part with libzip and with
// Python's zipfile (which the document readers use), in the usual fields
// and in the ZIP64 ones; a failed write is reported.
#include "office/zip_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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

// Writes |parts| (the last one deflated as it is written, in pieces) into
// |path|; the progress of the last one's copy goes to |percents|.
Status WritePackage(const std::string& path, const Parts& parts, uint64_t zip64_from, const std::string& scratch,
                    std::vector<int>* percents = nullptr) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Status::FromErrno(errno);
  ZipWriter zip(fd, zip64_from);
  Status done;
  for (size_t i = 0; i + 1 < parts.size() && done.ok(); ++i) done = zip.Add(parts[i].first, parts[i].second);
  DeflatedPart streamed(scratch);
  const std::string& last = parts.back().second;
  for (size_t at = 0; at < last.size() && done.ok(); at += 100000) done = streamed.Write(last.substr(at, 100000));
  if (done.ok()) done = streamed.Finish();
  auto progress = [percents](int percent) {
    if (percents) percents->push_back(percent);
  };
  if (done.ok()) done = zip.Add(parts.back().first, streamed, progress);
  if (done.ok()) done = zip.Finish();
  ::close(fd);
  return done;
}

class ZipWriterTest : public ::testing::TestWithParam<uint64_t> {};

TEST_P(ZipWriterTest, PartsReadBackAsTheyWereWritten) {
  ScratchFolder folder(ScratchFolder::Files::kStandIns);
  const Parts parts = {{"[Content_Types].xml", "<Types/>"}, {"empty", ""}, {"docs/日本語.txt", "表計算"},
                       {"word/document.xml", LargeText()}};
  const std::string path = folder / "package.zip";
  std::vector<int> percents;
  ASSERT_TRUE(WritePackage(path, parts, GetParam(), folder.path(), &percents).ok());
  EXPECT_EQ(ReadWithLibzip(path), parts);
  // The streamed part's copy is told piece by piece, rising to 100.
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
  EXPECT_THAT(CommandLines("/usr/bin/python3 -c 'import sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "print(z.testzip())\n"
                           "print(\" \".join(\"%d\" % len(z.read(n)) for n in z.namelist()))' '" +
                           path + "'"),
              ElementsAre("None", "8 0 9 " + std::to_string(parts.back().second.size())));
  EXPECT_THAT(folder.Entries(), ElementsAre("package.zip"));  // the scratch spool left nothing
}

// The usual fields, and every size and offset in the ZIP64 ones (which a
// document takes from 4 GiB on).
INSTANTIATE_TEST_SUITE_P(Fields, ZipWriterTest, ::testing::Values(uint64_t{0xFFFFFFFF}, uint64_t{0}),
                         [](const auto& info) { return info.param == 0 ? "Zip64" : "Usual"; });

TEST(ZipWriterFailureTest, AFailedWriteIsReported) {
  ScratchFolder folder(ScratchFolder::Files::kStandIns);
  Status done;
  {
    FileSizeLimit limit(1000);
    done = WritePackage(folder / "package.zip", {{"a", "x"}, {"b", LargeText()}}, 0xFFFFFFFF, folder.path());
  }
  EXPECT_EQ(done.reason(), ErrnoReason(EFBIG));
}

}  // namespace
}  // namespace tabelko::office::testing
