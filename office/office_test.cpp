// The one save point of both servers: nothing is written before Shutdown,
// Shutdown writes each workbook and document once, and a failed save there
// is shown and makes it return false.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "office/office.h"
#include "office/tests/office_test_support.h"
#include "platform/automation.h"
#include "tests/test_names.h"

namespace tabelko::office::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

struct Server {
  const char* prog_id;
  const char* ext;
  /// Adds one document to |app| and writes a little into it.
  void (*fill)(const AutoHandle& app);
};

void FillWorkbook(const AutoHandle& app) {
  AutoHandle book = Call(Call(app, "Workbooks").ToObject(), "Add").ToObject();
  AutoHandle sheet = Read(book, "Worksheets", {AutoArg::Int(1)}).ToObject();
  Write(Read(sheet, "Range", {AutoArg::Str("A1")}).ToObject(), "Value", AutoArg::Str("x"));
}

void FillDocument(const AutoHandle& app) {
  AutoHandle doc = Call(Call(app, "Documents").ToObject(), "Add").ToObject();
  Write(Call(doc, "Range", {AutoArg::Int(0)}).ToObject(), "Text", AutoArg::Str("x\r\n"));
}

void PrintTo(const Server& server, std::ostream* out) { *out << server.prog_id; }

const Server kServers[] = {{"excel.application", ".xlsx", &FillWorkbook}, {"word.application", ".docx", &FillDocument}};

class SavePointTest : public ::testing::TestWithParam<Server> {
 protected:
  // Fills one document of a visible application and lets go of every handle.
  void FillAndRelease(OfficeServers& servers) {
    AutoHandle app(servers.Create(GetParam().prog_id), &codec_);
    Write(app, "Visible", AutoArg::Bool(true));
    GetParam().fill(app);
  }
  std::string Saved(const std::string& base) const { return base + GetParam().ext; }

  ScratchFolder folder_;
  Utf8Codec codec_;
  LoggingHost host_;
};

TEST_P(SavePointTest, LettingGoWritesNothingAndShutdownWritesOnce) {
  OfficeServers servers(host_);
  servers.SetInputPath(folder_ / "run.txt");
  FillAndRelease(servers);
  EXPECT_THAT(folder_.Entries(), IsEmpty());
  EXPECT_THAT(host_.opened, IsEmpty());

  EXPECT_TRUE(servers.Shutdown());
  EXPECT_THAT(folder_.Entries(), ElementsAre(Saved("run")));
  EXPECT_THAT(SavedPaths(servers), ElementsAre(folder_ / Saved("run")));
  EXPECT_THAT(host_.opened, ElementsAre(folder_ / Saved("run")));

  EXPECT_TRUE(servers.Shutdown());
  EXPECT_THAT(folder_.Entries(), ElementsAre(Saved("run")));
  EXPECT_EQ(servers.Saved().size(), 1u);
}

TEST_P(SavePointTest, ServersGoneWithoutShutdownLeaveNothing) {
  {
    OfficeServers servers(host_);
    servers.SetInputPath(folder_ / "run.txt");
    FillAndRelease(servers);
  }
  EXPECT_THAT(folder_.Entries(), IsEmpty());
  EXPECT_THAT(host_.messages, IsEmpty());
}

TEST_P(SavePointTest, AFailedSaveAtShutdownIsShownAndFails) {
  std::string not_a_folder = folder_ / "plain";
  std::fclose(std::fopen(not_a_folder.c_str(), "w"));
  OfficeServers servers(host_);
  servers.SetInputPath(not_a_folder + "/input.txt");
  FillAndRelease(servers);
  EXPECT_THAT(host_.messages, IsEmpty());

  EXPECT_FALSE(servers.Shutdown());
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_THAT(host_.messages[0], StartsWith(not_a_folder + "/" + Saved("input") + ": "));
  EXPECT_THAT(host_.messages[0], HasSubstr("を保存できません: "));
  EXPECT_THAT(host_.opened, IsEmpty());
  EXPECT_THAT(servers.Saved(), IsEmpty());
  EXPECT_THAT(folder_.Entries(), ElementsAre("plain"));
}

INSTANTIATE_TEST_SUITE_P(Servers, SavePointTest, ::testing::ValuesIn(kServers),
                         [](const auto& info) { return TestName(info.param.prog_id); });

}  // namespace
}  // namespace tabelko::office::testing
