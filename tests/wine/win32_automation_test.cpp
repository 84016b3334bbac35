// The automation layer over IDispatch, against the recording server that the
// test prefix registers as excel.application and word.application.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/error.h"
#include "tests/wine/wine_test_support.h"

namespace tabelko {
namespace {

using wine_test::Os;
using wine_test::TempFolder;

class RecordedAutomation : public testing::Test {
 protected:
  RecordedAutomation() {
    log_ = dir_ / "calls.log";
    SetEnvironmentVariableW(L"TABELKO_RECORDER_LOG", reinterpret_cast<LPCWSTR>(Os().ToWide(log_).c_str()));
    Script("");
  }
  ~RecordedAutomation() override {
    SetEnvironmentVariableW(L"TABELKO_RECORDER_LOG", nullptr);
    SetEnvironmentVariableW(L"TABELKO_RECORDER_SCRIPT", nullptr);
  }
  void Script(const std::string& utf8) {
    SetEnvironmentVariableW(L"TABELKO_RECORDER_SCRIPT", reinterpret_cast<LPCWSTR>(Utf8ToWide(utf8).c_str()));
  }
  std::string Log() const {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The failure of |action|, which must throw.
  AppError Failure(const std::function<void()>& action) {
    try {
      action();
    } catch (const AppError& e) {
      return e;
    }
    ADD_FAILURE() << "no failure";
    return AppError(ErrorKind::InOut, "");
  }

  TempFolder dir_;
  std::string log_;
};

TEST_F(RecordedAutomation, PassesEachKindOfCallAndArgument) {
  AutoHandle app = Os().CreateAutomationObject("excel.application");
  AutoHandle books = Read(app, "Workbooks").ToObject();
  CallVoid(books, "Add");
  AutoHandle sheet = Call(app, "Worksheets", {AutoArg::Int(1)}).ToObject();
  std::string text = "\x95\x5c";  // 表
  int32_t n = 7;
  CallVoid(sheet, "Mixed", {AutoArg::Str("a\"b\\c"), AutoArg::StrRef(text), AutoArg::IntRef(n), AutoArg::Small(-4166)});
  CallVoid(sheet, "Flags", {AutoArg::Bool(true), AutoArg::Bool(false).Named("Replace")});
  CallVoid(sheet, "Values", {AutoArg::Value(Variant::Int32(5)), AutoArg::Value(Variant::Object(books))});
  Write(app, "Visible", AutoArg::Bool(true));
  EXPECT_EQ(Call(sheet, "Count").ToInteger(), 2);
  EXPECT_EQ(Read(sheet, "End", {AutoArg::Int(-4121)}).ToInteger(), 1);

  EXPECT_EQ(Log(),
            "create \"excel.application\" -> App#1\n"
            "App#1.Workbooks get -> Workbooks#1\n"
            "Workbooks#1.Add call0\n"
            "App#1.Worksheets call i4:1 -> Worksheets#1\n"
            "Worksheets#1.Mixed call0 str:\"a\\\"b\\\\c\", str&:\"表\", i4&:7, i2:-4166\n"
            "Worksheets#1.Flags call0 bool:true, Replace=bool:false\n"
            "Worksheets#1.Values call0 var:i4:5, var:Workbooks#1\n"
            "App#1.Visible put bool:true\n"
            "Worksheets#1.Count call -> i4:2\n"
            "Worksheets#1.End get i4:-4121 -> i4:1\n");
  EXPECT_EQ(text, "\x95\x5c");
  EXPECT_EQ(n, 7);
}

TEST_F(RecordedAutomation, NamedArgumentsGoLastInTheirOwnOrder) {
  AutoHandle app = Os().CreateAutomationObject("word.application");
  CallVoid(app, "Add", {AutoArg::Int(1), AutoArg::Int(2).Named("NumColumns"), AutoArg::Int(3).Named("NumRows")});
  EXPECT_EQ(Log(),
            "create \"word.application\" -> App#1\n"
            "App#1.Add call0 i4:1, NumColumns=i4:2, NumRows=i4:3\n");
}

TEST_F(RecordedAutomation, WritesByReferenceArgumentsBack) {
  Script("App#1.Convert=byref");
  AutoHandle app = Os().CreateAutomationObject("excel.application");
  std::string text = "abc\x95\x5c";
  int32_t n = 7;
  CallVoid(app, "Convert", {AutoArg::StrRef(text), AutoArg::IntRef(n)});
  EXPECT_EQ(text, "abc\x95\x5c\x81\x49");  // the server appended a full-width "!"
  EXPECT_EQ(n, 8);
}

TEST_F(RecordedAutomation, ReportsAnUnknownMember) {
  Script("Workbooks#1.Nope=unknown");
  AutoHandle app = Os().CreateAutomationObject("excel.application");
  AutoHandle books = Read(app, "Workbooks").ToObject();
  AppError e = Failure([&] { CallVoid(books, "Nope"); });
  EXPECT_EQ(e.kind(), ErrorKind::UnknownMember);
  EXPECT_EQ(e.message(), "メソッド 'Nope' はオートメーション オブジェクトでサポートしていません");
  EXPECT_EQ(Log().find("Nope"), std::string::npos) << "a member that is not found is not invoked";
}

struct ExceptionCase {
  const char* name;
  const char* rule;
  ErrorKind kind;
  const char* text;
};

class RecordedFailures : public RecordedAutomation, public testing::WithParamInterface<ExceptionCase> {};

TEST_P(RecordedFailures, CarryTheServersText) {
  Script(std::string("App#1.Open#2=") + GetParam().rule);
  AutoHandle app = Os().CreateAutomationObject("excel.application");
  CallVoid(app, "Open");
  AppError e = Failure([&] { CallVoid(app, "Open"); });
  EXPECT_EQ(e.kind(), GetParam().kind);
  EXPECT_EQ(e.message(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordedFailures,
    testing::Values(
        // The description loses trailing blanks, control characters and dots.
        ExceptionCase{"DescriptionTrimmed", "exception:800A03EC:Range の取得に失敗しました. \r\n\t..",
                      ErrorKind::OleException, "Range の取得に失敗しました"},
        ExceptionCase{"DescriptionKeepsWideStop", "exception:800A03EC:文書が開けません。", ErrorKind::OleException,
                      "文書が開けません。"},
        ExceptionCase{"NoDescription", "exception:800A03EC", ErrorKind::OleException, "OLE エラー 800A03EC"},
        ExceptionCase{"BlankDescription", "exception:800A03EC: .", ErrorKind::OleException, "OLE エラー 800A03EC"},
        ExceptionCase{"FailingResult", "hresult:80041234", ErrorKind::OleSysError, "OLE エラー 80041234"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordedAutomation, UsesTheSystemsTextForAKnownCode) {
  Script("App#1.Open=hresult:80070005");
  AutoHandle app = Os().CreateAutomationObject("excel.application");
  AppError e = Failure([&] { CallVoid(app, "Open"); });
  EXPECT_EQ(e.kind(), ErrorKind::OleSysError);
  EXPECT_FALSE(e.message().empty());
  EXPECT_EQ(e.message().find("OLE エラー"), std::string::npos) << e.message();
}

TEST_F(RecordedAutomation, FailsToCreateAnUnregisteredProgId) {
  AppError e = Failure([&] { Os().CreateAutomationObject("tabelko.nosuchapplication"); });
  EXPECT_EQ(e.kind(), ErrorKind::OleSysError);
  EXPECT_FALSE(e.message().empty());
  EXPECT_EQ(Log(), "");
}

TEST_F(RecordedAutomation, ProgIdsMatchWithoutRegardToCase) {
  AutoHandle app = Os().CreateAutomationObject("Excel.Application");
  EXPECT_FALSE(app.empty());
  EXPECT_EQ(Log(), "create \"excel.application\" -> App#1\n");
}

}  // namespace
}  // namespace tabelko
