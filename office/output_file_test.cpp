/*
 * Pins down two steps of saving: deriving the folder and base name from the input path, and giving
 * a finished temporary file a free name. The second works on real files in a scratch folder:
 * CreateTempFile's result goes to Publish, which uses the temporary name up whether it succeeds or
 * fails.
 */
#include "office/output_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "office/tests/office_test_support.h"

namespace tabelko::office::testing {
namespace {

using ::testing::ElementsAre;

TEST(OutputNameTest, NamesAfterTheInput) {
  struct Case {
    const char* input;
    const char* folder;
    const char* base;
  } cases[] = {
      {"/data/sales.txt", "/data", "sales"},
      {"/data/archive.tar.gz", "/data", "archive.tar"},
      {"/data/noext", "/data", "noext"},
      {"/data/.hidden", "/data", ".hidden"},
      {"/top.txt", "/", "top"},
      {"relative.txt", ".", "relative"},
      {"/dir.v2/file", "/dir.v2", "file"},
      {"", ".", "Tabelko"},
  };
  for (const Case& c : cases) {
    OutputName name = OutputNameFor(c.input);
    EXPECT_EQ(name.folder, c.folder) << c.input;
    EXPECT_EQ(name.base, c.base) << c.input;
  }
  // The folder "/" already ends in a slash and gets no second one; number 1 adds no suffix.
  EXPECT_EQ(CandidatePath({"/", "top"}, ".xlsx", 1), "/top.xlsx");
  EXPECT_EQ(CandidatePath({"/d", "top"}, ".docx", 3), "/d/top (3).docx");
}

TEST(PublishTest, TakesTheNextFreeNameAndLeavesOthersAlone) {
  ScratchFolder folder(ScratchFolder::Files::kStandIns);
  std::ofstream(folder / "r.xlsx") << "old";
  std::ofstream(folder / "r (2).xlsx") << "older";
  std::string error;
  std::string temp = CreateTempFile(folder.path(), error);
  ASSERT_FALSE(temp.empty()) << error;
  std::ofstream(temp) << "new";
  // "r.xlsx" and "r (2).xlsx" are both refused as taken, so the third candidate wins.
  EXPECT_EQ(Publish(temp, {folder.path(), "r"}, ".xlsx", error), folder / "r (3).xlsx");
  EXPECT_THAT(folder.Entries(), ElementsAre("r (2).xlsx", "r (3).xlsx", "r.xlsx"));
  std::string text;
  std::ifstream(folder / "r.xlsx") >> text;
  EXPECT_EQ(text, "old");
}

TEST(PublishTest, FailureRemovesTheTemporaryFile) {
  ScratchFolder folder;
  std::string error;
  std::string temp = CreateTempFile(folder.path(), error);
  // A missing folder is not a taken name, so the search stops at the first candidate.
  EXPECT_EQ(Publish(temp, {folder / "missing", "r"}, ".docx", error), "");
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(folder.Entries().empty());
}

}  // namespace
}  // namespace tabelko::office::testing
