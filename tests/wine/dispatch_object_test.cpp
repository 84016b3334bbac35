// What the automation layer hands to IDispatch: flags, locales, argument
// order and named-argument ids, seen by a hand-written server that keeps
// the raw call.
#include "hosts/win32/com_automation.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/test_names.h"
#include "tests/wine/wine_test_support.h"

namespace tabelko::win32 {
namespace {

// The newest Invoke as the server received it. lcid starts at 1 rather than 0, so a check for
// locale 0 cannot pass when Invoke was not reached.
struct RawCall {
  DISPID member = 0;
  WORD flags = 0;
  LCID lcid = 1;
  bool wants_result = false;
  std::vector<VARTYPE> types;  // as passed, last argument first
  std::vector<LONG> numbers;   // VT_I4 values, as passed
  std::vector<DISPID> named;
};

// Lives inside the fixture, and Release only counts down without deleting, so a test can still
// read refs after the handles have let go. Lookups pile up over a test, while last is replaced at
// each Invoke.
class RawServer : public IDispatch {
 public:
  std::vector<LCID> lookup_locales;
  std::vector<std::u16string> looked_up;
  RawCall last;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    lookup_locales.push_back(lcid);
    for (UINT i = 0; i < count; ++i) {
      looked_up.emplace_back(reinterpret_cast<const char16_t*>(names[i]));
      // Ids count up and are not reused, even for a repeated name: the first name looked up gets
      // 101, the second 102. The id in a later Invoke thus tells which lookup it came from.
      ids[i] = 100 + static_cast<DISPID>(looked_up.size());
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    last = RawCall{member, flags, lcid, result != nullptr, {}, {}, {}};
    for (UINT i = 0; i < params->cArgs; ++i) {
      last.types.push_back(params->rgvarg[i].vt);
      // -1 holds the place of an argument that is not a plain VT_I4, so that numbers[i] and
      // types[i] describe the same argument.
      last.numbers.push_back(params->rgvarg[i].vt == VT_I4 ? params->rgvarg[i].lVal : -1);
    }
    last.named.assign(params->rgdispidNamedArgs, params->rgdispidNamedArgs + params->cNamedArgs);
    if (result) {
      result->vt = VT_I4;
      result->lVal = 42;
    }
    return S_OK;
  }
  ULONG refs = 1;
};

class DispatchObjectTest : public testing::Test {
 protected:
  DispatchObjectTest() {
    server_.AddRef();  // the handle's reference
    handle_ = AutoHandle(std::make_shared<DispatchObject>(ComPtr<IDispatch>(&server_)), &wine_test::Os());
  }
  // Declared before handle_, so it is destroyed after it and still exists when the handle drops
  // its reference.
  RawServer server_;
  AutoHandle handle_;
};

TEST_F(DispatchObjectTest, LooksUpInTheThreadLocaleAndInvokesInLocaleZero) {
  Call(handle_, "Count");
  Call(handle_, "Count");
  EXPECT_EQ(server_.lookup_locales, (std::vector<LCID>{GetThreadLocale(), GetThreadLocale()}))
      << "the name is looked up anew at every call";
  EXPECT_EQ(server_.last.lcid, 0u);
  // The first Count got 101 and the second 102, so Invoke used the id from its own lookup.
  EXPECT_EQ(server_.last.member, 102);
}

struct FlagCase {
  const char* name;
  std::function<void(const AutoHandle&)> call;
  WORD flags;
  bool wants_result;
};

// The parameter comes through WithParamInterface because the fixture already derives from
// testing::Test, which TestWithParam would bring in a second time.
class DispatchFlagsTest : public DispatchObjectTest, public testing::WithParamInterface<FlagCase> {};

TEST_P(DispatchFlagsTest, MatchTheKindOfCall) {
  GetParam().call(handle_);
  EXPECT_EQ(server_.last.flags, GetParam().flags);
  EXPECT_EQ(server_.last.wants_result, GetParam().wants_result);
}

// The closing lambda makes the test names, so the case names must still differ after TestName:
// "call with arguments" becomes CallWithArguments.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DispatchFlagsTest,
    testing::Values(
        FlagCase{"call without arguments may be a property",
                 [](const AutoHandle& h) { Call(h, "Selection"); }, DISPATCH_METHOD | DISPATCH_PROPERTYGET, true},
        FlagCase{"call with arguments", [](const AutoHandle& h) { Call(h, "Item", {AutoArg::Int(1)}); },
                 DISPATCH_METHOD, true},
        FlagCase{"call whose result is not used", [](const AutoHandle& h) { CallVoid(h, "Activate"); },
                 DISPATCH_METHOD, false},
        FlagCase{"read", [](const AutoHandle& h) { Read(h, "Cells", {AutoArg::Int(1)}); }, DISPATCH_PROPERTYGET,
                 true},
        FlagCase{"write", [](const AutoHandle& h) { Write(h, "Value", AutoArg::Int(1)); }, DISPATCH_PROPERTYPUT,
                 false}),
    [](const testing::TestParamInfo<FlagCase>& info) { return TestName(info.param.name); });

TEST_F(DispatchObjectTest, PassesArgumentsLastFirstWithNamedOnesInFront) {
  Call(handle_, "Add", {AutoArg::Int(1), AutoArg::Int(2), AutoArg::Int(3).Named("A"), AutoArg::Int(4).Named("B")});
  // The member is looked up first, then the argument names in call order, which gives Add 101, A
  // 102 and B 103.
  EXPECT_EQ(server_.looked_up, (std::vector<std::u16string>{u"Add", u"A", u"B"}));
  EXPECT_EQ(server_.last.numbers, (std::vector<LONG>{4, 3, 2, 1}));
  // rgdispidNamedArgs[i] names rgvarg[i]: B (4) first, then A (3).
  EXPECT_EQ(server_.last.named, (std::vector<DISPID>{103, 102}));
}

TEST_F(DispatchObjectTest, WritesTheValueAsTheNamedPutArgument) {
  Write(handle_, "Visible", AutoArg::Bool(true));
  EXPECT_EQ(server_.last.types, (std::vector<VARTYPE>{VT_BOOL}));
  // The id of a put value is a constant of IDispatch, not one that the server hands out.
  EXPECT_EQ(server_.last.named, (std::vector<DISPID>{DISPID_PROPERTYPUT}));
}

TEST_F(DispatchObjectTest, PassesEachKindWithItsVariantType) {
  std::string text = "x";
  int32_t n = 1;
  CallVoid(handle_, "Mixed", {AutoArg::Str("a"), AutoArg::StrRef(text), AutoArg::IntRef(n), AutoArg::Small(2)});
  // In reverse of the call: Small(2) comes first and Str("a") last. The two Ref kinds refer to the
  // local variables, hence VT_BYREF.
  EXPECT_EQ(server_.last.types,
            (std::vector<VARTYPE>{VT_I2, VT_I4 | VT_BYREF, VT_BSTR | VT_BYREF, VT_BSTR}));
}

TEST_F(DispatchObjectTest, PassesAnAutomationValueAsTheVariantItself) {
  CallVoid(handle_, "Range", {AutoArg::Value(Variant::Int32(33)), AutoArg::Value(Variant::String(u"x")),
                              AutoArg::Value(Variant::Bool(true)), AutoArg::Value(Variant::Int16(-4))});
  EXPECT_EQ(server_.last.types, (std::vector<VARTYPE>{VT_I2, VT_BOOL, VT_BSTR, VT_I4}));
  // The call's first argument arrives last, so back() is the 33; the other three entries are -1.
  EXPECT_EQ(server_.last.numbers.back(), 33);
  CallVoid(handle_, "Range", {AutoArg::Value(Variant::Double(2.5)), AutoArg::Value(Variant())});
  // An empty Variant still takes up an argument's place, as VT_EMPTY, instead of being dropped.
  EXPECT_EQ(server_.last.types, (std::vector<VARTYPE>{VT_EMPTY, VT_R8}));
}

TEST_F(DispatchObjectTest, ReleasesTheServerWithTheLastHandle) {
  AutoHandle copy = handle_;
  handle_.Clear();
  // One reference is the count the server starts with, the other is still held through copy.
  EXPECT_EQ(server_.refs, 2u);
  copy.Clear();
  EXPECT_EQ(server_.refs, 1u);
}

}  // namespace
}  // namespace tabelko::win32
