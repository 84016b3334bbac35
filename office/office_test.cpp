// What both servers do alike: nothing is written before the save point,
// Shutdown writes each workbook and document once, beside the input (or in
// the documents folder) and never over a file, hands it to the user when
// its application is visible, and shows a failed save and returns false.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "office/office.h"
#include "office/tests/office_test_support.h"
#include "platform/automation.h"
#include "tests/test_names.h"

namespace tabelko::office::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// One row of the parameter table: what differs between the two servers, so that a single test body
// can drive both.
struct Server {
  const char* prog_id;
  const char* kind;  ///< "xlsx" or "docx"
  /// Adds one document to |app| and writes |text| into it.
  void (*fill)(const AutoHandle& app, const std::string& text);
  /// What the reader shows of the text that |fill| wrote.
  const char* shows;
};

// Goes the way a program does, from the collection's Add through sheet 1 to cell A1. The handles
// made here are gone on return; the context's own hold keeps the workbook.
void FillWorkbook(const AutoHandle& app, const std::string& text) {
  AutoHandle book = Call(Call(app, "Workbooks").ToObject(), "Add").ToObject();
  AutoHandle sheet = Read(book, "Worksheets", {AutoArg::Int(1)}).ToObject();
  Write(Read(sheet, "Range", {AutoArg::Str("A1")}).ToObject(), "Value", AutoArg::Str(text));
}

void FillDocument(const AutoHandle& app, const std::string& text) {
  AutoHandle doc = Call(Call(app, "Documents").ToObject(), "Add").ToObject();
  // The tests look for the text without this line end: "kept\r\n" is expected back as "p kept".
  Write(Call(doc, "Range", {AutoArg::Int(0)}).ToObject(), "Text", AutoArg::Str(text + "\r\n"));
}

// GoogleTest finds this by the argument's type and prints the ProgID for a failed case; without it
// the row would show as raw bytes.
void PrintTo(const Server& server, std::ostream* out) { *out << server.prog_id; }

// The last column goes before the text to make the expected line: "cell A1 s kept" for the
// workbook, "p kept" for the document.
const Server kServers[] = {{"excel.application", "xlsx", &FillWorkbook, "cell A1 s "},
                           {"word.application", "docx", &FillDocument, "p "}};

class SavePointTest : public ::testing::TestWithParam<Server> {
 protected:
  // The path serves for its text alone, so no run.txt is made; "run" is the base name the tests
  // expect.
  SavePointTest() { servers_.SetInputPath(folder_ / "run.txt"); }

  // One document with |text| in a new application, every handle let go.
  void Fill(const std::string& text, bool visible = true) {
    // The handle is local, so by the time a test calls Shutdown it is the context that keeps the
    // document.
    AutoHandle app(servers_.Create(GetParam().prog_id), &codec_);
    Write(app, "Visible", AutoArg::Bool(visible));
    GetParam().fill(app, text);
  }
  std::string Named(const std::string& base) const { return base + "." + GetParam().kind; }
  std::vector<std::string> ReadBack(const std::string& path) const {
    return testing::ReadBack(GetParam().kind, path);
  }
  /// A plain file where the input's folder should be.
  std::string NotAFolder() const {
    // A path below a plain file fails for any user, root included, which a folder without write
    // permission would not.
    std::string path = folder_ / "plain";
    std::fclose(std::fopen(path.c_str(), "w"));
    return path;
  }

  // Members are destroyed in reverse order: servers_ goes first, while the host it refers to still
  // exists.
  ScratchFolder folder_;
  Utf8Codec codec_;
  LoggingHost host_;
  OfficeServers servers_{host_};
};

TEST_P(SavePointTest, LettingGoWritesNothingAndShutdownWritesOnce) {
  Fill("x");
  EXPECT_THAT(folder_.Entries(), IsEmpty());
  EXPECT_THAT(host_.opened, IsEmpty());

  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(folder_.Entries(), ElementsAre(Named("run")));
  EXPECT_THAT(SavedPaths(servers_), ElementsAre(folder_ / Named("run")));
  EXPECT_THAT(host_.opened, ElementsAre(folder_ / Named("run")));

  // The first call let go of the document, so the second finds nothing to write and no "run (2)"
  // appears.
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(folder_.Entries(), ElementsAre(Named("run")));
  EXPECT_EQ(servers_.Saved().size(), 1u);
}

TEST_P(SavePointTest, ServersGoneWithoutShutdownLeaveNothing) {
  {
    // These servers are the test's own, so that the block can end their life before the checks;
    // app, declared later, goes before them.
    OfficeServers servers(host_);
    servers.SetInputPath(folder_ / "run.txt");
    AutoHandle app(servers.Create(GetParam().prog_id), &codec_);
    GetParam().fill(app, "x");
  }
  EXPECT_THAT(folder_.Entries(), IsEmpty());
  EXPECT_THAT(host_.messages, IsEmpty());
}

TEST_P(SavePointTest, HandlesStillHeldAtShutdownAreSavedToo) {
  AutoHandle app(servers_.Create(GetParam().prog_id), &codec_);
  GetParam().fill(app, "kept");
  // The handles are still live here: saving rests on the context's list, not on the last release.
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(ReadBack(folder_ / Named("run")), Contains(std::string(GetParam().shows) + "kept"));
}

TEST_P(SavePointTest, AHiddenApplicationsFileIsSavedButNotOpened) {
  // Hiding the application holds back the opening alone; the file is still named and recorded.
  Fill("x", false);
  EXPECT_TRUE(servers_.Shutdown());
  EXPECT_THAT(folder_.Entries(), ElementsAre(Named("run")));
  EXPECT_THAT(host_.opened, IsEmpty());
}

TEST_P(SavePointTest, ASecondRunOverwritesNothing) {
  Fill("first");
  Fill("second");
  EXPECT_TRUE(servers_.Shutdown());
  // A space sorts before a dot, so "run (2)" leads in the folder's listing, while Saved() keeps
  // the order of saving.
  EXPECT_THAT(folder_.Entries(), ElementsAre(Named("run (2)"), Named("run")));
  EXPECT_THAT(SavedPaths(servers_), ElementsAre(folder_ / Named("run"), folder_ / Named("run (2)")));
  const auto kind = std::string(GetParam().kind) == "xlsx" ? SavedDocument::Kind::Workbook
                                                          : SavedDocument::Kind::Document;
  for (const SavedDocument& file : servers_.Saved()) EXPECT_EQ(file.kind, kind);
  EXPECT_THAT(host_.messages, IsEmpty());
  EXPECT_THAT(ReadBack(folder_ / Named("run")), Contains(std::string(GetParam().shows) + "first"));
  EXPECT_THAT(ReadBack(folder_ / Named("run (2)")), Contains(std::string(GetParam().shows) + "second"));
}

TEST_P(SavePointTest, AFolderThatCannotTakeTheFileSendsItToTheDocumentsFolder) {
  std::string not_a_folder = NotAFolder();
  std::string documents = folder_ / "documents";
  ASSERT_EQ(::mkdir(documents.c_str(), 0777), 0);
  host_.documents = documents;
  // This has to come before Fill: a workbook asks for its output file at Add, in the folder known
  // by then.
  servers_.SetInputPath(not_a_folder + "/input.txt");
  Fill("kept");
  EXPECT_TRUE(servers_.Shutdown());
  const std::string saved = documents + "/" + Named("input");
  EXPECT_THAT(SavedPaths(servers_), ElementsAre(saved));
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_THAT(host_.messages[0], HasSubstr("保存しました: " + saved));
  EXPECT_THAT(host_.opened, ElementsAre(saved));
  EXPECT_THAT(ReadBack(saved), Contains(std::string(GetParam().shows) + "kept"));
}

TEST_P(SavePointTest, AFailedSaveAtShutdownIsShownAndFails) {
  std::string not_a_folder = NotAFolder();
  // This is also the folder of the input path set below, so NewOutput has no second place to try.
  host_.documents = not_a_folder;  // cannot take it either
  servers_.SetInputPath(not_a_folder + "/input.txt");
  Fill("lost");
  // Adding and filling the document go through although no file could be created; the failure is
  // told at Shutdown.
  EXPECT_THAT(host_.messages, IsEmpty());

  EXPECT_FALSE(servers_.Shutdown());
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_THAT(host_.messages[0], StartsWith(not_a_folder + "/" + Named("input") + ": "));
  EXPECT_THAT(host_.messages[0], HasSubstr("を保存できません: "));
  EXPECT_THAT(host_.opened, IsEmpty());
  EXPECT_THAT(servers_.Saved(), IsEmpty());
  EXPECT_THAT(folder_.Entries(), ElementsAre("plain"));
}

// A generated test name may not hold the dot of a ProgID, hence the name made by TestName.
INSTANTIATE_TEST_SUITE_P(Servers, SavePointTest, ::testing::ValuesIn(kServers),
                         [](const auto& info) { return TestName(info.param.prog_id); });

}  // namespace
}  // namespace tabelko::office::testing
