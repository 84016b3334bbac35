#include "Project1/entry.h"

#include <gtest/gtest.h>

#include <new>

#include "platform/error.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/recording_server.h"
#include "writers/writer_test_support.h"

namespace tabelko {
namespace {

class EntryTest : public ::testing::Test {
 protected:
  EntryTest() {
    os.AddFolder("C:\\data");
    os.AddFile("C:\\data\\in.txt", "[HTML]\r\n[DATA]\r\na\r\n");
  }
  FakePlatform os;
};

// A usage error ends with 2, a file that is not there with 1; the message
// about a file names it.
TEST_F(EntryTest, RefusalAndMissingFileModes) {
  const struct {
    std::vector<std::string> args;
    std::string message;
    int status;
    std::vector<std::string> places;
  } cases[] = {
      {{"C:\\data\\in.txt", "C:\\data\\in.txt"}, "１ファイルしか指定できません", 2, {}},
      {{"C:\\nothing.txt", "C:\\data\\in.txt"}, "１ファイルしか指定できません", 2, {}},
      {{"C:\\data\\missing.txt"}, "指定したファイルが存在しません", 1, {"C:\\data\\missing.txt"}},
      {{"C:\\data"}, "指定したファイルが存在しません", 1, {"C:\\data"}},
  };
  for (const auto& c : cases) {
    FakePlatform fresh;
    fresh.AddFolder("C:\\data");
    fresh.AddFile("C:\\data\\in.txt", "a");
    fresh.args = c.args;
    EXPECT_EQ(RunProgram(fresh), c.status);
    EXPECT_EQ(fresh.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(fresh.places, c.places);
    for (const std::string& entry : fresh.log) EXPECT_NE(entry.rfind("open input", 0), 0u) << entry;
  }
}

TEST_F(EntryTest, OpenFailuresTakeTheGeneralErrorPath) {
  const struct {
    uint32_t code;
    std::string text;
  } cases[] = {
      {code::kAccessDenied, "ファイルへのアクセスが拒否されました"},
      {code::kSharingViolation, "I/O エラー (32)"},
      {code::kFileNotFound, "ファイルが見つかりません"},
      {code::kPathNotFound, "不正なファイル名です"},
      {code::kTooManyOpenFiles, "オープンしたファイルが多すぎます"},
  };
  for (const auto& c : cases) {
    FakePlatform fresh;
    fresh.AddFile("C:\\in.txt", "[HTML]\r\n[DATA]\r\na\r\n");
    fresh.FailOpen("C:\\in.txt", c.code);
    fresh.args = {"C:\\in.txt"};
    EXPECT_EQ(RunProgram(fresh), 1);
    ASSERT_EQ(fresh.error_boxes.size(), 1u);
    EXPECT_EQ(fresh.error_boxes[0],
              "EInOutErrorがモジュール Tabelko.exe の 00401000 で発生しました。\n" + c.text + ".");
    EXPECT_EQ(fresh.places, std::vector<std::string>{"C:\\in.txt"}) << "the input, before its first line";
    EXPECT_FALSE(fresh.Exists("C:\\in.HTM"));
  }
}

TEST_F(EntryTest, FileRunTellsThePlatformTheLongInputPath) {
  os.AddAlias("C:\\data\\in.txt", "Input File.txt");
  os.args = {"C:\\data\\in.txt"};
  EXPECT_EQ(RunProgram(os), 0);
  EXPECT_EQ(os.input_path_told, "C:\\data\\Input File.txt");
  EXPECT_TRUE(os.Exists("C:\\data\\Input File.HTM"));
  EXPECT_EQ(os.log.back(), "shutdown");
}

TEST_F(EntryTest, AutomationErrorsShowTheirKindAndText) {
  os.AddFile("C:\\data\\x.txt", "a,b\r\n");
  os.args = {"C:\\data\\x.txt"};
  EXPECT_EQ(RunProgram(os), 1);
  EXPECT_EQ(os.messages, std::vector<std::string>{"Excelが起動できません"});
  ASSERT_EQ(os.error_boxes.size(), 1u);
  EXPECT_EQ(os.error_boxes[0],
            "EVariantErrorがモジュール Tabelko.exe の 00401100 で発生しました。\n"
            "バリアントはオートメーション オブジェクトを参照していません.");
}

// A failure that names no file of its own is about the input's line being
// handled.
TEST_F(EntryTest, FailuresNameTheInputAndItsLine) {
  os.AddFile("C:\\data\\x.txt", "[HTML]\r\n\r\n[DATA]\r\na\r\n[EXCEL]\r\n[DATA]\r\nb\r\n");
  os.args = {"C:\\data\\x.txt"};
  EXPECT_EQ(RunProgram(os), 1);
  EXPECT_EQ(os.places, (std::vector<std::string>{"C:\\data\\x.txt:7"}));
}

// Runs over a platform whose file names are UTF-8 and whose inputs that are
// not UTF-8 are in a stand-in double-byte code page (bytes as code units,
// '?' for anything above 0xFF).
class InputEncodingRunTest : public ::testing::Test {
 protected:
  InputEncodingRunTest() {
    os.legacy_input = &legacy;
    os.AddFolder("C:\\data");
    for (const char* id : {"excel.application", "word.application"}) {
      os.RegisterServer(id, [this, id](const TextCodec* codec) { return server.CreateHandle(id, codec); });
    }
  }
  void Run(const std::string& name, const std::string& input) {
    os.AddFile("C:\\data\\" + name, input);
    os.args = {"C:\\data\\" + name};
    EXPECT_EQ(RunProgram(os), 0);
  }
  FakePlatform os;
  FakePlatform legacy{CodePage::Cp932()};
  RecordingServer server;
};

// A UTF-8 page declares its character set first (after the mark when the
// input had one); a page in the legacy code page keeps its head.
TEST_F(InputEncodingRunTest, AUtf8PageDeclaresItsCharacterSet) {
  const std::string body =
      "<TITLE>in</TITLE>\r\n<BODY><CENTER>\r\nin\r\n<TABLE BORDER=\"1\">\r\n"
      "  <TR BGCOLOR=#F0A050><TD>東</TD><TD ALIGN=\"RIGHT\">1</TD></TR>\r\n</TABLE>\r\n</CENTER></BODY>\r\n";
  const std::string meta = "<meta charset=\"UTF-8\">\r\n";
  Run("in.txt", "\xEF\xBB\xBF[HTML]\r\n[DATA]\r\n東,1\r\n");
  EXPECT_EQ(os.Contents("C:\\data\\in.HTM"), "\xEF\xBB\xBF" + meta + body) << "marked";
  Run("in.txt", "[HTML]\r\n[DATA]\r\n東,1\r\n");
  EXPECT_EQ(os.Contents("C:\\data\\in.HTM"), meta + body) << "unmarked";
  Run("in.txt", "[HTML]\r\n[DATA]\r\n\x93\x8c,1\r\n");
  EXPECT_EQ(os.Contents("C:\\data\\in.HTM").substr(0, 7), "<TITLE>") << "code page 932";
}

TEST_F(InputEncodingRunTest, LineFeedsEndLinesWhereThePlatformSaysSo) {
  os.lone_lf_ends_line = true;
  Run("in.txt", "[HTML]\nTITLE_SHOW=0\n[DATA]\na,b\n");
  EXPECT_EQ(os.Contents("C:\\data\\in.HTM"),
            "<TITLE>in</TITLE>\r\n<BODY><CENTER>\r\n<TABLE BORDER=\"1\">\r\n"
            "  <TR BGCOLOR=#F0A050><TD>a</TD><TD>b</TD></TR>\r\n</TABLE>\r\n</CENTER></BODY>\r\n");
}

TEST_F(InputEncodingRunTest, Utf8ContentsAndTitleReachTheServerAsTheyAre) {
  Run("東京.txt", "[WORD]\r\n[DATA]\r\n売上,x\r\n");
  EXPECT_NE(server.Transcript().find(R"(put str:"\r\n東京\r\n")"), std::string::npos) << server.Transcript();
  EXPECT_NE(server.Transcript().find(R"(put str:"売上\tx\r\n")"), std::string::npos);
}

TEST_F(InputEncodingRunTest, OtherContentsAndTheTitleGoThroughTheLegacyCodePage) {
  // A lead byte keeps the comma after it; the name's characters that the
  // code page cannot hold become "?".
  Run("東京2.txt", "[WORD]\r\n[DATA]\r\n\x81,a,b\r\n");
  EXPECT_NE(server.Transcript().find(R"(put str:"\r\n??2\r\n")"), std::string::npos) << server.Transcript();
  EXPECT_NE(server.Transcript().find("put str:\"\u0081,a\\tb\\r\\n\""), std::string::npos);
}

// A platform whose memory runs out when the run begins, or at its last step.
class ExhaustedPlatform : public FakePlatform {
 public:
  explicit ExhaustedPlatform(bool at_shutdown) : at_shutdown_(at_shutdown) {}
  void SetInputPath(const std::string& path) override {
    if (!at_shutdown_) throw std::bad_alloc();
    FakePlatform::SetInputPath(path);
  }
  bool Shutdown() override {
    if (at_shutdown_) throw std::bad_alloc();
    return FakePlatform::Shutdown();
  }

 private:
  bool at_shutdown_;
};

TEST(OutOfMemory, TakesTheGeneralErrorPathWhereverItHappens) {
  for (bool at_shutdown : {false, true}) {
    ExhaustedPlatform os(at_shutdown);
    os.AddFolder("C:\\data");
    os.AddFile("C:\\data\\in.txt", "[HTML]\r\n[DATA]\r\na\r\n");
    os.args = {"C:\\data\\in.txt"};
    EXPECT_EQ(RunProgram(os), 1) << at_shutdown;
    ASSERT_EQ(os.error_boxes.size(), 1u) << at_shutdown;
    EXPECT_EQ(os.error_boxes[0], "EOutOfMemoryがモジュール Tabelko.exe の 00401500 で発生しました。\nメモリが足りません.");
  }
}

TEST(GeneralErrorText, AddsAFullStopOnlyWhenMissing) {
  EXPECT_EQ(GeneralErrorText(AppError(ErrorKind::OleException, "Bad value."), "t.exe"),
            "EOleExceptionがモジュール t.exe の 00401300 で発生しました。\nBad value.");
  EXPECT_EQ(GeneralErrorText(AppError(ErrorKind::OleException, ""), "t.exe"),
            "EOleExceptionがモジュール t.exe の 00401300 で発生しました。\n");
}

// A data line with more fields than its block's first line (blanks separate
// fields too) is told once per block, at the block's end: the first such
// line and how many; the outputs are as without it.
TEST(WiderLines, ToldOncePerBlockWithTheFirstLineAndHowMany) {
  const struct {
    const char* input;
    std::vector<std::vector<int64_t>> told;  ///< first line, lines, header fields
  } cases[] = {
      {"[HTML]\r\n[DATA]\r\nName,City,Sum\r\nTaro Yamada,New York,1200\r\nHanako,Tokyo,3\r\n"
       "Jiro Sato,Osaka,5\r\n",
       {{4, 2, 3}}},
      // Blocks apart, and a block that a section header ends; fewer fields are no warning.
      {"[HTML]\r\n[DATA]\r\na,b\r\nc d e\r\n[DATA]\r\na,b,c\r\nd\r\n[WORD]\r\n[DATA]\r\nx\r\n"
       "y,z\r\n[HTML]\r\n[DATA]\r\n\"a b\",c\r\n\"d e\",f\r\n",
       {{4, 1, 2}, {11, 1, 1}}},
      // Data before any section: the implicit block's first line is its header line.
      {"a\r\nb c\r\n", {{2, 1, 1}}},
  };
  for (const auto& c : cases) {
    FakePlatform os;
    RecordingServer server;
    for (const char* prog_id : {"excel.application", "word.application"}) Serve(os, server, prog_id);
    os.AddFolder("C:\\data");
    os.AddFile("C:\\data\\in.txt", c.input);
    os.args = {"C:\\data\\in.txt"};
    EXPECT_EQ(RunProgram(os), 0) << c.input;
    std::vector<std::vector<int64_t>> told;
    for (const WiderLines& w : os.wider_lines) {
      told.push_back({w.first_line, w.lines, static_cast<int64_t>(w.header_fields)});
    }
    EXPECT_EQ(told, c.told) << c.input;
  }
}

}  // namespace
}  // namespace tabelko
