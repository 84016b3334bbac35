// The spool: what is appended reads back the same, wherever it lies;
// nothing of it shows in its folder; a failed write is reported.
#include "files/spool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/errno_text.h"
#include "platform/status.h"
#include "tests/file_size_limit.h"
#include "tests/test_folder.h"

namespace tabelko {
namespace {

using ::testing::IsEmpty;

// Pieces shorter and longer than a 16-byte buffer, so that reads meet the
// file, the buffer and the seam between them.
std::string Piece(int i) { return std::string(static_cast<size_t>(i * 7 % 23), static_cast<char>('a' + i % 26)); }

TEST(SpoolTest, ReadsBackWhatWasAppendedWhereverItLies) {
  TestFolder folder;
  Spool spool(folder.path(), 16);
  for (int round = 0; round < 2; ++round) {  // the second after Clear
    std::string all;
    for (int i = 0; i < 40; ++i) {
      std::string piece = Piece(i + round);
      ASSERT_TRUE(spool.Append(piece).ok());
      all += piece;
      ASSERT_EQ(spool.size(), all.size());
      for (size_t from : {size_t{0}, all.size() / 3, all.size() - std::min<size_t>(all.size(), 20)}) {
        std::string back(all.size() - from, '\0');
        ASSERT_TRUE(spool.ReadAt(from, back.data(), back.size()).ok());
        ASSERT_EQ(back, all.substr(from)) << "round " << round << ", piece " << i << ", from " << from;
      }
    }
    ASSERT_TRUE(spool.Clear().ok());
    EXPECT_EQ(spool.size(), 0u);
  }
  EXPECT_THAT(folder.Entries(), IsEmpty());
}

TEST(SpoolTest, LeavesNothingInItsFolder) {
  TestFolder folder;
  {
    Spool spool(folder.path(), 16);
    ASSERT_TRUE(spool.Append(std::string(100, 'x')).ok());
    ASSERT_GE(spool.fd(), 0);  // on the disk by now
    EXPECT_THAT(folder.Entries(), IsEmpty());
  }
  EXPECT_THAT(folder.Entries(), IsEmpty());
}

TEST(SpoolTest, AFailedWriteIsReportedAndEveryLaterCallGivesIt) {
  TestFolder folder;
  Spool spool(folder.path(), 16);
  Status failed;
  {
    FileSizeLimit limit(64);
    for (int i = 0; i < 20 && failed.ok(); ++i) failed = spool.Append(std::string(10, 'x'));
  }
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.reason(), ErrnoReason(EFBIG));
  EXPECT_EQ(spool.Append("more").reason(), failed.reason());
  char byte;
  EXPECT_EQ(spool.ReadAt(0, &byte, 1).reason(), failed.reason());
  EXPECT_EQ(spool.status().reason(), failed.reason());
  EXPECT_THAT(folder.Entries(), IsEmpty());
}

}  // namespace
}  // namespace tabelko
