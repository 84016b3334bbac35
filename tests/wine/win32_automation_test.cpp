// The automation layer over IDispatch, against the recording server that the
// test prefix registers as excel.application and word.application.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "hosts/win32/com_automation.h"
#include "tests/test_names.h"
#include "tests/wine/wine_test_support.h"

namespace tabelko {
namespace {

using wine_test::Os;
using wine_test::TempFolder;

// Each test gets its own folder and log file, and talks to the recording server through two
// environment variables: one names the log to write, the other holds the rules for its answers. A
// test makes its calls and compares Log() as a whole string, so the expected text also checks the
// order of the calls and that no others were made.
class RecordedAutomation : public testing::Test {
 protected:
  RecordedAutomation() {
    log_ = dir_ / "calls.log";
    SetEnvironmentVariableW(L"TABELKO_RECORDER_LOG", reinterpret_cast<LPCWSTR>(Os().ToWide(log_).c_str()));
    Script("");
  }
  // Passing null removes a variable rather than emptying it, so later code in this process does
  // not see this test's log path or rules. The body runs before dir_ is destroyed.
  ~RecordedAutomation() override {
    SetEnvironmentVariableW(L"TABELKO_RECORDER_LOG", nullptr);
    SetEnvironmentVariableW(L"TABELKO_RECORDER_SCRIPT", nullptr);
  }
  // Sets the server's rules, replacing earlier ones. A rule reads object.member=outcome, as in
  // "App#1.Convert=byref"; "App#1.Open#2=..." applies to the second call of Open only. The tests
  // set their rules before they create the object.
  void Script(const std::string& utf8) {
    SetEnvironmentVariableW(L"TABELKO_RECORDER_SCRIPT", reinterpret_cast<LPCWSTR>(Utf8ToWide(utf8).c_str()));
  }
  // Opens the file anew on each call, in binary mode, so that line ends and UTF-8 bytes compare as
  // written. A log that does not exist gives an empty string, which
  // FailsToCreateAnUnregisteredProgId relies on.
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
    // FAIL() and the ASSERT macros need a void function, so this records the failure and returns a
    // placeholder; the caller's own checks still run after it. An exception of another type is not
    // caught here and ends the test.
    ADD_FAILURE() << "no failure";
    return AppError(ErrorKind::InOut, "");
  }

  TempFolder dir_;
  std::string log_;
};

// In the log, "call0" is a method called without asking for a result, "call" one whose result is
// wanted, and "get" and "put" are property access. An object appears under the label it got when
// it was handed out, also when it is itself an argument, as Workbooks#1 is for Values.
TEST_F(RecordedAutomation, PassesEachKindOfCallAndArgument) {
  AutoHandle app = Os().CreateAutomationObject("excel.application");
  AutoHandle books = Read(app, "Workbooks").ToObject();
  CallVoid(books, "Add");
  AutoHandle sheet = Call(app, "Worksheets", {AutoArg::Int(1)}).ToObject();
  // Strings are passed in as code page 932 bytes and logged as UTF-8. The second byte here is
  // 0x5C, a backslash, yet the log shows one character and no escape, unlike the real backslash in
  // the first argument of Mixed.
  std::string text = "\x95\x5c";  // 表
  int32_t n = 7;
  CallVoid(sheet, "Mixed", {AutoArg::Str("a\"b\\c"), AutoArg::StrRef(text), AutoArg::IntRef(n), AutoArg::Small(-4166)});
  CallVoid(sheet, "Flags", {AutoArg::Bool(true), AutoArg::Bool(false).Named("Replace")});
  CallVoid(sheet, "Values", {AutoArg::Value(Variant::Int32(5)), AutoArg::Value(Variant::Object(books))});
  Write(app, "Visible", AutoArg::Bool(true));
  // No rule is set, so 2 for Count and 1 for End are the recorder's own default answers.
  EXPECT_EQ(Call(sheet, "Count").ToInteger(), 2);
  EXPECT_EQ(Read(sheet, "End", {AutoArg::Int(-4121)}).ToInteger(), 1);

  EXPECT_EQ(Log(),
            "create \"excel.application\" -> App#1\n"
            "App#1.Workbooks get -> Workbooks#1\n"
            "Workbooks#1.Add call0\n"
            "App#1.Worksheets call i4:1 -> Worksheets#1\n"
            "Worksheets#1.Mixed call0 str:\"a\\\"b\\\\c\", str&:\"表\", i4&:7, i2:-4166\n"
            "Worksheets#1.Flags call0 bool:true, Replace=bool:false\n"
            "Worksheets#1.Values call0 i4:5, Workbooks#1\n"
            "App#1.Visible put bool:true\n"
            "Worksheets#1.Count call -> i4:2\n"
            "Worksheets#1.End get i4:-4121 -> i4:1\n");
  // The server changed neither argument, so the values written back after the call must equal the
  // ones sent.
  EXPECT_EQ(text, "\x95\x5c");
  EXPECT_EQ(n, 7);
}

// What a by-reference argument points at, for the wire forms below.
struct Referents {
  Referents() {
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = 33;
  }
  // The object owns a BSTR, which a copy would free a second time, and filled arguments point into
  // it.
  Referents(const Referents&) = delete;
  Referents& operator=(const Referents&) = delete;
  ~Referents() {
    VariantClear(&value);
    SysFreeString(text);
  }
  // The values differ from field to field, so the logged number shows which one the server read.
  LONG number = 5;
  SHORT small = -4;
  VARIANT_BOOL flag = VARIANT_TRUE;
  double real = 2.5;
  BSTR text = SysAllocString(L"x");
  VARIANT value;
};

// One case: the type tag, a function that fills the matching member of the union, and the text
// expected in the log. The tag and the filled member must agree, because the tag tells the server
// which member to read. A plain function pointer is enough, as the lambdas capture nothing.
struct WireForm {
  VARTYPE vt;
  void (*fill)(VARIANT&, Referents&);
  const char* logged;
};

class RecordedWireForms : public RecordedAutomation, public testing::WithParamInterface<WireForm> {};

// The recorder must tell apart every form an argument can take on the wire,
// or a transcript could not show that a value went by reference.
TEST_P(RecordedWireForms, SpellEachFormApart) {
  AutoHandle app = Os().CreateAutomationObject("excel.application");
  // Goes beneath AutoArg to the raw interface, so that the test can build forms by hand, a null
  // reference among them.
  IDispatch* dispatch = dynamic_cast<win32::DispatchObject*>(app.get())->dispatch();
  LPOLESTR name = const_cast<LPOLESTR>(L"Probe");
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  Referents referents;
  // This argument is not passed to VariantClear: in the VT_BSTR case it only borrows
  // referents.text, which ~Referents frees.
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = GetParam().vt;
  GetParam().fill(arg, referents);
  // One positional argument and no named ones. The result pointer of Invoke is null, which is why
  // the log says "call0".
  DISPPARAMS params{&arg, nullptr, 1, 0};
  ASSERT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Log(), "create \"excel.application\" -> App#1\nApp#1.Probe call0 " + std::string(GetParam().logged) + "\n");
}

// Three cases show the limits of the spelling. A boolean of 1 is neither VARIANT_TRUE (-1) nor
// VARIANT_FALSE (0), so its number is logged. VT_CY has no name of its own and appears as its tag,
// 6. A null reference gives the whole tag: VT_I4 (3) plus VT_BYREF (16384) is 16387.
INSTANTIATE_TEST_SUITE_P(
    Forms, RecordedWireForms,
    testing::Values(
        WireForm{VT_I4, [](VARIANT& v, Referents&) { v.lVal = 33; }, "i4:33"},
        WireForm{VT_I4 | VT_BYREF, [](VARIANT& v, Referents& r) { v.plVal = &r.number; }, "i4&:5"},
        WireForm{VT_VARIANT | VT_BYREF, [](VARIANT& v, Referents& r) { v.pvarVal = &r.value; }, "var&:i4:33"},
        WireForm{VT_BSTR | VT_BYREF, [](VARIANT& v, Referents& r) { v.pbstrVal = &r.text; }, "str&:\"x\""},
        WireForm{VT_BSTR, [](VARIANT& v, Referents& r) { v.bstrVal = r.text; }, "str:\"x\""},
        WireForm{VT_I2 | VT_BYREF, [](VARIANT& v, Referents& r) { v.piVal = &r.small; }, "i2&:-4"},
        WireForm{VT_BOOL, [](VARIANT& v, Referents&) { v.boolVal = 1; }, "bool:1"},
        WireForm{VT_BOOL | VT_BYREF, [](VARIANT& v, Referents& r) { v.pboolVal = &r.flag; }, "bool&:true"},
        WireForm{VT_R8, [](VARIANT& v, Referents&) { v.dblVal = 2.5; }, "r8:2.5"},
        WireForm{VT_R8 | VT_BYREF, [](VARIANT& v, Referents& r) { v.pdblVal = &r.real; }, "r8&:2.5"},
        WireForm{VT_CY, [](VARIANT& v, Referents&) { v.cyVal.int64 = 1; }, "vt6"},
        WireForm{VT_I4 | VT_BYREF, [](VARIANT& v, Referents&) { v.plVal = nullptr; }, "vt16387:null"}),
    [](const testing::TestParamInfo<WireForm>& info) {
      std::string_view form = info.param.logged;  // "i4&:5": the type, '&' when by reference
      // "vt6" has no colon; find then returns npos and substr takes the whole text. The suffix
      // keeps "i4" and "i4&" apart, since test names within a suite must be unique.
      std::string_view type = form.substr(0, form.find(':'));
      return TestName(type) + (type.find('&') != std::string_view::npos ? "ByRef" : "");
    });

// IDispatch takes its arguments in reverse, with the named ones at the front of the array. Three
// different values make a swapped pair or a name tied to the wrong value visible.
TEST_F(RecordedAutomation, NamedArgumentsGoLastInTheirOwnOrder) {
  AutoHandle app = Os().CreateAutomationObject("word.application");
  CallVoid(app, "Add", {AutoArg::Int(1), AutoArg::Int(2).Named("NumColumns"), AutoArg::Int(3).Named("NumRows")});
  EXPECT_EQ(Log(),
            "create \"word.application\" -> App#1\n"
            "App#1.Add call0 i4:1, NumColumns=i4:2, NumRows=i4:3\n");
}

// The "byref" rule makes the server change what the references point at: 7 becomes 8, and the text
// grows from 5 bytes to 7, so the caller's string must be resized as well as converted back to
// code page 932.
TEST_F(RecordedAutomation, WritesByReferenceArgumentsBack) {
  Script("App#1.Convert=byref");
  AutoHandle app = Os().CreateAutomationObject("excel.application");
  std::string text = "abc\x95\x5c";
  int32_t n = 7;
  CallVoid(app, "Convert", {AutoArg::StrRef(text), AutoArg::IntRef(n)});
  EXPECT_EQ(text, "abc\x95\x5c\x81\x49");  // the server appended a full-width "!"
  EXPECT_EQ(n, 8);
}

// The rule makes the name lookup fail. The layer must turn that into UnknownMember with the
// member's name in the message, and stop before Invoke.
TEST_F(RecordedAutomation, ReportsAnUnknownMember) {
  Script("Workbooks#1.Nope=unknown");
  AutoHandle app = Os().CreateAutomationObject("excel.application");
  AutoHandle books = Read(app, "Workbooks").ToObject();
  AppError e = Failure([&] { CallVoid(books, "Nope"); });
  EXPECT_EQ(e.kind(), ErrorKind::UnknownMember);
  EXPECT_EQ(e.message(), "メソッド 'Nope' はオートメーション オブジェクトでサポートしていません");
  EXPECT_EQ(Log().find("Nope"), std::string::npos) << "a member that is not found is not invoked";
}

// The rule is the part after "=", which CarryTheServersText puts behind "App#1.Open#2"; kind and
// text are what the thrown error must carry.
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
  // The rule names call 2, so this first call must succeed; a throw here would end the test.
  CallVoid(app, "Open");
  AppError e = Failure([&] { CallVoid(app, "Open"); });
  EXPECT_EQ(e.kind(), GetParam().kind);
  EXPECT_EQ(e.message(), GetParam().text);
}

// An "exception" outcome ends as OleException, a bare failing result as OleSysError. Without a
// usable description the message falls back to the code in eight hex digits; " ." counts as none,
// since trimming leaves nothing of it.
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

// 80070005 is the standard "access denied" code, for which the system has a text. Its wording
// depends on the system's language, so the test only checks that there is a text and that it is
// not the fallback with the bare code.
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

// Stands where the built-in servers would, noting what it was asked for.
class StandInObject : public AutoObject {
 public:
  // Accepts whatever names it is given and numbers them from 1, so no member is unknown here. The
  // ids span must be at least as long as names.
  bool GetIdsOfNames(std::span<const std::string_view> names, std::span<int32_t> ids) override {
    for (size_t i = 0; i < names.size(); ++i) ids[i] = static_cast<int32_t>(i + 1);
    return true;
  }
  Variant Invoke(int32_t, InvokeKind, bool, std::span<WireArg>, std::span<const int32_t>) override {
    ++calls;
    return {};
  }
  int calls = 0;
};

// stand_in_has_one sets up the case; the two flags after it are the expected outcome. Both false
// means that creation must fail.
struct StandInCase {
  const char* prog_id;
  bool stand_in_has_one;
  bool stands_in;      ///< the stand-in's object is handed out
  bool recorder_made;  ///< the registered server made one
};

class StandIns : public RecordedAutomation, public testing::WithParamInterface<StandInCase> {};

TEST_P(StandIns, TakeOverOnlyWhereNothingIsRegistered) {
  const StandInCase& c = GetParam();
  auto object = std::make_shared<StandInObject>();
  std::vector<std::string> asked;
  win32::StandIn stand_in = [&](std::string_view prog_id) -> std::shared_ptr<AutoObject> {
    asked.emplace_back(prog_id);
    if (!c.stand_in_has_one) return nullptr;
    return object;
  };
  if (!c.stands_in && !c.recorder_made) {
    AppError e = Failure([&] { win32::CreateDispatchObject(c.prog_id, &Os(), stand_in); });
    EXPECT_EQ(e.kind(), ErrorKind::OleSysError);
    EXPECT_EQ(asked, std::vector<std::string>{c.prog_id});
  } else {
    AutoHandle app = win32::CreateDispatchObject(c.prog_id, &Os(), stand_in);
    Write(app, "Visible", AutoArg::Bool(true));
    EXPECT_EQ(object->calls, c.stands_in ? 1 : 0);
    EXPECT_EQ(asked.size(), c.stands_in ? 1u : 0u);
  }
  EXPECT_EQ(Log().find("create ") != std::string::npos, c.recorder_made) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandIns,
    testing::Values(StandInCase{"tabelko.nosuchapplication", true, true, false},
                    StandInCase{"tabelko.nosuchapplication", false, false, false},
                    StandInCase{"excel.application", true, false, true},
                    StandInCase{"word.application", true, false, true}),
    [](const testing::TestParamInfo<StandInCase>& info) {
      // The index keeps the names unique, as two cases are called "Registered".
      return std::string(info.param.stands_in ? "StandsIn" : info.param.recorder_made ? "Registered" : "Fails") +
             std::to_string(info.index);
    });

// The log shows the id in lower case although the caller wrote capitals.
TEST_F(RecordedAutomation, ProgIdsMatchWithoutRegardToCase) {
  AutoHandle app = Os().CreateAutomationObject("Excel.Application");
  EXPECT_FALSE(app.empty());
  EXPECT_EQ(Log(), "create \"excel.application\" -> App#1\n");
}

}  // namespace
}  // namespace tabelko
