/*
 * Checks calls, reads and writes made through Automation handles against a recording server that
 * logs what reaches it and can be told to fail or to change arguments. The fixture creates one
 * application object, and its tests compare the log lines, the kind and text of the AppError, or
 * the caller's variables after a by-reference call. The tests from OleErrorText on need no server:
 * they pin the format of error codes and the conversion of a Variant to a 32-bit integer.
 */
#include "platform/automation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/error.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/recording_server.h"

namespace tabelko {
namespace {

using ::testing::ElementsAre;

// The handle is given the address of os, so os is declared before it and destroyed after it.
// Creating app already logs one line, which is why expectations on the whole log start with
// "create".
struct AutomationTest : ::testing::Test {
  FakePlatform os;
  RecordingServer server;
  AutoHandle app = server.CreateHandle("test.application", &os);

  // Returns a copy of the AppError that the call throws; an exception of another type passes on to
  // the test framework. When nothing is thrown, the test is marked failed but goes on with an
  // empty InOut error, so the caller's checks still run.
  AppError FailureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const AppError& e) {
      return e;
    }
    ADD_FAILURE() << "the call did not fail";
    return AppError(ErrorKind::InOut, "");
  }
};

TEST_F(AutomationTest, EmptyHandleRefusesEveryKindOfCall) {
  AutoHandle empty;
  for (auto call : std::vector<std::function<void()>>{[&] { Call(empty, "Add"); }, [&] { Read(empty, "Range"); },
                                                       [&] { Write(empty, "Visible", AutoArg::Bool(true)); }}) {
    AppError e = FailureOf(call);
    EXPECT_EQ(e.kind(), ErrorKind::NoObject);
    EXPECT_EQ(e.message(), "バリアントはオートメーション オブジェクトを参照していません");
  }
  // The one line comes from the fixture, so none of the three calls reached the server.
  EXPECT_THAT(server.Lines(), ElementsAre("create \"test.application\" -> App#1"));
}

// One scripted failure of the name "Add" and the error it must turn into; name becomes the test's
// suffix, so it has to be unique and free of blanks.
struct ErrorCase {
  const char* name;
  ScriptedFailure failure;
  ErrorKind kind;
  const char* text;
};

class AutomationErrorTest : public AutomationTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(AutomationErrorTest, EachFailureKindCarriesItsText) {
  const ErrorCase& c = GetParam();
  server.Fail({"Add"}, c.failure);
  AppError e = FailureOf([&] { Call(app, "Add"); });
  EXPECT_EQ(e.kind(), c.kind);
  EXPECT_EQ(e.message(), c.text);
}

// Dots, blanks and line ends are cut only from the very end of a description: "Cannot add...
// \r\n" gives "Cannot add", while a final 0x7F keeps everything before it, and the full-width stop
// stays. A description of " . " is cut to nothing and counts as missing. The system's text for the
// code comes next, and without one the code itself in hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AutomationErrorTest,
    ::testing::Values(
        ErrorCase{"Unknown", UnknownMember(), ErrorKind::UnknownMember,
                  "メソッド 'Add' はオートメーション オブジェクトでサポートしていません"},
        ErrorCase{"DescriptionTrimmed", ExceptionWith(u"Cannot add. .\t\r\n\x7f"), ErrorKind::OleException,
                  "Cannot add. .\t\r\n\x7f"},
        ErrorCase{"DescriptionDotsAndBlanks", ExceptionWith(u"Cannot add...  \r\n"), ErrorKind::OleException,
                  "Cannot add"},
        ErrorCase{"DescriptionKeepsWideStop", ExceptionWith(u"追加できません。"), ErrorKind::OleException,
                  "追加できません。"},
        ErrorCase{"BlankDescriptionFallsToSystemText", ExceptionWith(u" . ", 0x800A03EC), ErrorKind::OleException,
                  "OLE エラー 800A03EC"},
        ErrorCase{"NoDescriptionSystemText", ExceptionWithoutDescription(0x80004005, "エラーを特定できません"),
                  ErrorKind::OleException, "エラーを特定できません"},
        ErrorCase{"NoDescriptionNoSystemText", ExceptionWithoutDescription(0x8000ffff), ErrorKind::OleException,
                  "OLE エラー 8000FFFF"},
        ErrorCase{"CodeSystemText", FailingCode(0x80070005, "アクセスが拒否されました。"), ErrorKind::OleSysError,
                  "アクセスが拒否されました。"},
        ErrorCase{"CodeNoSystemText", FailingCode(0x800706BA), ErrorKind::OleSysError, "OLE エラー 800706BA"}),
    [](const auto& info) { return info.param.name; });

TEST_F(AutomationTest, UnknownNamedArgumentNamesTheMember) {
  // The lookup that fails is the argument's name, yet the message must name the method being
  // called.
  server.Fail({"Separator"}, UnknownMember());
  AppError e = FailureOf([&] { Call(app, "ConvertToTable", {AutoArg::Int(1).Named("Separator")}); });
  EXPECT_EQ(e.kind(), ErrorKind::UnknownMember);
  EXPECT_EQ(e.message(), "メソッド 'ConvertToTable' はオートメーション オブジェクトでサポートしていません");
}

TEST_F(AutomationTest, NamesAreLookedUpAtEveryCall) {
  // Only the second lookup of the name fails. The first and third writes are logged and the second
  // is not, so a failed lookup neither reaches the property nor spoils later calls.
  server.Fail({"Visible", 2}, UnknownMember());
  Write(app, "Visible", AutoArg::Bool(true));
  EXPECT_THROW(Write(app, "Visible", AutoArg::Bool(true)), AppError);
  Write(app, "Visible", AutoArg::Bool(false));
  EXPECT_THAT(server.Lines(), ElementsAre("create \"test.application\" -> App#1", "App#1.Visible put bool:true",
                                          "App#1.Visible put bool:false"));
}

TEST_F(AutomationTest, StringByReferenceIsWrittenBack) {
  std::string title = "Sales";
  server.OnCall({"Value"}, [](std::span<WireArg> args) { args[0].text = u"売上 \"Q1\""; });
  Write(app, "Value", AutoArg::StrRef(title));
  EXPECT_EQ(title, "売上 \"Q1\"");
  // The log shows the text as it was sent, before the hook replaced it.
  EXPECT_EQ(server.Lines().back(), "App#1.Value put str&:\"Sales\"");

  // A plain string is a copy the server cannot reach.
  std::string plain = "Sales";
  Write(app, "Value", AutoArg::Str(plain));
  EXPECT_EQ(plain, "Sales");
}

TEST_F(AutomationTest, IntegerByReferenceIsTheCallersVariable) {
  int32_t row = 5;
  // The hook adds through the pointer it is handed, so 5 becomes 15 in row itself.
  server.OnCall({"Cells"}, [](std::span<WireArg> args) { *args[0].number_ref += 10; });
  Read(app, "Cells", {AutoArg::IntRef(row), AutoArg::Int(1)});
  EXPECT_EQ(row, 15);
}

TEST_F(AutomationTest, NamedArgumentsFollowThePositionalOnes) {
  // The positional "x" stands between two named arguments here; the log has it first, with the
  // named ones after it in their given order.
  Call(app, "ConvertToTable", {AutoArg::Int(0).Named("Format"), AutoArg::Str("x"), AutoArg::Int(1).Named("Separator")});
  EXPECT_EQ(server.Lines().back(),
            "App#1.ConvertToTable call str:\"x\", Format=i4:0, Separator=i4:1 -> ConvertToTable#1");
}

TEST_F(AutomationTest, TooManyArgumentsAreRefusedBeforeTheServerSeesThem) {
  AppError e = FailureOf([&] {
    Call(app, "Cells", {AutoArg::Int(1), AutoArg::Int(2), AutoArg::Int(3), AutoArg::Int(4), AutoArg::Int(5)});
  });
  EXPECT_EQ(e.kind(), ErrorKind::OleSysError);
  EXPECT_EQ(e.message(), "OLE エラー 8002000E");
  // Only the fixture's creation line is there, so the call with five arguments left no trace.
  EXPECT_EQ(server.Lines().size(), 1u);
}

TEST_F(AutomationTest, ObjectResultsCarryTheCodePageOn) {
  AutoHandle books = Call(app, "WorkBooks").ToObject();
  // The lines below use the handle, so the test stops here if it is empty.
  ASSERT_FALSE(books.empty());
  EXPECT_EQ(books.codec(), &os);
  Call(books, "Open", {AutoArg::Str("表.xls")});
  EXPECT_EQ(server.Lines().back(), "WorkBooks#1.Open call str:\"表.xls\" -> Open#1");
}

TEST(OleErrorTextTest, EightUpperCaseHexDigits) {
  EXPECT_EQ(OleErrorText(0x1), "OLE エラー 00000001");
  EXPECT_EQ(OleErrorText(0xabcdef01), "OLE エラー ABCDEF01");
}

// A value and the integer expected from it.
struct IntegerCase {
  const char* name;
  Variant value;
  std::optional<int32_t> expected;  // nullopt: a type mismatch
};

class VariantToIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(VariantToIntegerTest, ConvertsAsAutomationDoes) {
  const IntegerCase& c = GetParam();
  if (c.expected) {
    EXPECT_EQ(c.value.ToInteger(), *c.expected);
  } else {
    try {
      c.value.ToInteger();
      ADD_FAILURE() << "expected a type mismatch";
    } catch (const AppError& e) {
      EXPECT_EQ(e.message(), "OLE エラー 80020005");
    }
  }
}

// Halves round to the even neighbour before the range is checked: -2147483648.5 becomes
// -2147483648, which fits, while 2147483647.5 becomes 2147483648, which does not. An empty Variant
// gives 0 but an empty string is a mismatch. Text may have blanks around it and a fraction, but
// "nan", "inf" and hexadecimal are refused, though strtod would accept them.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariantToIntegerTest,
    ::testing::Values(IntegerCase{"Int32", Variant::Int32(-7), -7}, IntegerCase{"Int16", Variant::Int16(-4166), -4166},
                      IntegerCase{"True", Variant::Bool(true), -1}, IntegerCase{"Empty", Variant(), 0},
                      IntegerCase{"HalfToEvenDown", Variant::Double(2.5), 2},
                      IntegerCase{"HalfToEvenUp", Variant::Double(3.5), 4},
                      IntegerCase{"NegativeHalf", Variant::Double(-2.5), -2},
                      IntegerCase{"Lowest", Variant::Double(-2147483648.5), INT32_MIN},
                      IntegerCase{"BeyondHighest", Variant::Double(2147483647.5), std::nullopt},
                      IntegerCase{"NaN", Variant::Double(std::nan("")), std::nullopt},
                      IntegerCase{"Text", Variant::String(u" 42 "), 42},
                      IntegerCase{"TextFraction", Variant::String(u"2.5"), 2},
                      IntegerCase{"TextNaN", Variant::String(u"nan"), std::nullopt},
                      IntegerCase{"TextInfinity", Variant::String(u"inf"), std::nullopt},
                      IntegerCase{"TextHex", Variant::String(u"0x10"), std::nullopt},
                      IntegerCase{"TextEmpty", Variant::String(u""), std::nullopt},
                      IntegerCase{"TextWord", Variant::String(u"12a"), std::nullopt},
                      IntegerCase{"TextTooLarge", Variant::String(u"3000000000"), std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tabelko
