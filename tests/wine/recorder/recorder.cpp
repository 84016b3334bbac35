// A recording automation server: an in-process COM server whose objects
// accept every member, answer with the default results of the transcript
// format and log each call to the file named by TABELKO_RECORDER_LOG.
// TABELKO_RECORDER_SCRIPT scripts failures, rules separated by ';', each
// for a member of one object or, without "<object>.", of any object (where
// an unknown name also fails as a named argument):
//   <object>.<Member>[#<n>]=unknown            the name lookup fails
//   <object>.<Member>[#<n>]=exception:<hex>:<description>
//   <object>.<Member>[#<n>]=hresult:<hex>      Invoke fails with <hex>
//   <object>.<Member>[#<n>]=byref              by-reference arguments change
//   create=hresult:<hex>                       making an application fails with <hex>
// (#<n>: only the n-th call of that member, on that object or anywhere).
#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/fake/transcript.h"
#include "tests/wine/recorder/recorder_ids.h"

namespace tabelko::recorder {

namespace {

std::atomic<long> g_locks{0};

std::u16string Environment(const wchar_t* name) {
  wchar_t buffer[4096];
  DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  if (n == 0 || n >= 4096) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

void Log(const std::string& line) {
  std::u16string path = Environment(L"TABELKO_RECORDER_LOG");
  if (path.empty()) return;
  FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(path.c_str()), L"ab");
  if (!f) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fclose(f);
}

struct Rule {
  std::string action;  // unknown, exception, hresult, byref
  uint32_t code = 0;
  std::u16string description;
};

std::map<std::string, Rule> ParseScript(const std::string& script) {
  std::map<std::string, Rule> parsed;
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find(';', start);
    if (end == std::string::npos) end = script.size();
    std::string item = script.substr(start, end - start);
    start = end + 1;
    size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    Rule rule;
    std::string action = item.substr(eq + 1);
    size_t colon = action.find(':');
    rule.action = action.substr(0, colon);
    if (colon != std::string::npos) {
      std::string rest = action.substr(colon + 1);
      size_t second = rest.find(':');
      rule.code = static_cast<uint32_t>(std::strtoul(rest.substr(0, second).c_str(), nullptr, 16));
      if (second != std::string::npos) rule.description = Utf8ToWide(rest.substr(second + 1));
    }
    parsed[AsciiLowerCase(item.substr(0, eq))] = rule;
  }
  return parsed;
}

// The rule for |object|.|member| at its |nth| call, if any.  The script is
// read at every call so that one process can run several scripted cases.
// |object| is null for a named argument, which only rules without an
// object reach.
std::optional<Rule> FindRule(const std::string* object, const std::string& member, int nth, int nth_anywhere) {
  std::map<std::string, Rule> rules = ParseScript(WideToUtf8(Environment(L"TABELKO_RECORDER_SCRIPT")));
  std::vector<std::string> keys;
  if (object) {
    std::string on_object = AsciiLowerCase(*object + "." + member);
    keys = {on_object + "#" + std::to_string(nth), on_object};
  }
  keys.push_back(AsciiLowerCase(member) + "#" + std::to_string(nth_anywhere));
  keys.push_back(AsciiLowerCase(member));
  for (const std::string& key : keys) {
    auto it = rules.find(key);
    if (it != rules.end()) return it->second;
  }
  return std::nullopt;
}

// Calls of each member over all objects, for rules that name no object.
std::map<std::string, int>& CallsAnywhere() {
  static std::map<std::string, int> calls;
  return calls;
}

// Every member name the objects have been asked for; a DISPID is its index
// plus one, shared by all objects.
std::vector<std::string>& Names() {
  static std::vector<std::string> names;
  return names;
}

DISPID IdOf(const std::string& name) {
  auto& names = Names();
  std::string lower = AsciiLowerCase(name);
  for (size_t i = 0; i < names.size(); ++i) {
    if (AsciiLowerCase(names[i]) == lower) {
      names[i] = name;  // the log shows the member as this call spells it
      return static_cast<DISPID>(i + 1);
    }
  }
  names.push_back(name);
  return static_cast<DISPID>(names.size());
}

std::string NameOf(DISPID id) {
  auto& names = Names();
  return id >= 1 && static_cast<size_t>(id) <= names.size() ? names[id - 1] : "#" + std::to_string(id);
}

// Objects are named after the member that returned them, counted per name.
// Counting starts afresh whenever the log names another file, so each case
// of a test process reads like a run of its own.
std::string NextObjectName(const std::string& member) {
  static std::map<std::string, int> counts;
  static std::u16string counted_log;
  std::u16string log = Environment(L"TABELKO_RECORDER_LOG");
  if (log != counted_log) {
    counts.clear();
    counted_log = log;
  }
  return member + "#" + std::to_string(++counts[member]);
}

// {6A1D0B51-7C1E-4E0A-9B7A-54616265C0FF}: asks an object whether it is ours.
constexpr IID kRecordedObjectIid = {0x6a1d0b51, 0x7c1e, 0x4e0a, {0x9b, 0x7a, 0x54, 0x61, 0x62, 0x65, 0xc0, 0xff}};

class RecordedObject;
std::string FormatValue(const VARIANT& v);

class RecordedObject : public IDispatch {
 public:
  explicit RecordedObject(std::string name) : name_(std::move(name)) { ++g_locks; }
  virtual ~RecordedObject() { --g_locks; }
  const std::string& name() const { return name_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kRecordedObjectIid) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    bool unknown = false;
    for (UINT i = 0; i < count; ++i) {
      std::string name = WideToUtf8(reinterpret_cast<const char16_t*>(names[i]));
      std::optional<Rule> rule = FindRule(i == 0 ? &name_ : nullptr, name, CallsOf(name) + 1,
                                          CallsAnywhere()[AsciiLowerCase(name)] + 1);
      if (rule && rule->action == "unknown") {
        ids[i] = DISPID_UNKNOWN;
        unknown = true;
      } else {
        ids[i] = IdOf(name);
      }
    }
    return unknown ? DISP_E_UNKNOWNNAME : S_OK;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID member_id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT*) override {
    std::string member = NameOf(member_id);
    int nth = ++calls_[AsciiLowerCase(member)];
    int nth_anywhere = ++CallsAnywhere()[AsciiLowerCase(member)];
    std::string line = name_ + "." + member + " " + KindOf(flags, result != nullptr) + Arguments(*params);
    std::optional<Rule> rule = FindRule(&name_, member, nth, nth_anywhere);
    if (rule && rule->action == "exception") {
      Log(line);
      if (info) {
        *info = EXCEPINFO{};
        info->scode = static_cast<SCODE>(rule->code);
        if (!rule->description.empty()) {
          info->bstrDescription = SysAllocString(reinterpret_cast<const OLECHAR*>(rule->description.c_str()));
        }
      }
      return DISP_E_EXCEPTION;
    }
    if (rule && rule->action == "hresult") {
      Log(line);
      return static_cast<HRESULT>(rule->code);
    }
    if (rule && rule->action == "byref") ChangeByReference(*params);
    bool wants = result && !(flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF));
    if (wants) {
      DefaultResult(member, *result);
      line += " -> " + FormatValue(*result);
    }
    Log(line);
    return S_OK;
  }

 private:
  int CallsOf(const std::string& member) const {
    auto it = calls_.find(AsciiLowerCase(member));
    return it == calls_.end() ? 0 : it->second;
  }

  static std::string KindOf(WORD flags, bool has_result) {
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return "put";
    if (!(flags & DISPATCH_METHOD)) return "get";
    return has_result ? "call" : "call0";
  }

  static std::string Arguments(const DISPPARAMS& params) {
    std::string out;
    // Arguments arrive last first; the log shows them in call order.
    for (UINT i = params.cArgs; i-- > 0;) {
      out += i + 1 == params.cArgs ? " " : ", ";
      if (i < params.cNamedArgs && params.rgdispidNamedArgs[i] != DISPID_PROPERTYPUT) {
        out += NameOf(params.rgdispidNamedArgs[i]) + "=";
      }
      out += FormatValue(params.rgvarg[i]);
    }
    return out;
  }

  static void ChangeByReference(DISPPARAMS& params) {
    for (UINT i = 0; i < params.cArgs; ++i) {
      VARIANT& v = params.rgvarg[i];
      if (v.vt == (VT_BSTR | VT_BYREF)) {
        std::u16string text = std::u16string(reinterpret_cast<const char16_t*>(*v.pbstrVal),
                                             SysStringLen(*v.pbstrVal)) + u"！";
        SysFreeString(*v.pbstrVal);
        *v.pbstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                        static_cast<UINT>(text.size()));
      } else if (v.vt == (VT_I4 | VT_BYREF)) {
        *v.plVal += 1;
      }
    }
  }

  static void DefaultResult(const std::string& member, VARIANT& result) {
    VariantInit(&result);
    std::string lower = AsciiLowerCase(member);
    if (lower == "end" || lower == "count") {
      result.vt = VT_I4;
      result.lVal = lower == "end" ? 1 : 2;
      return;
    }
    result.vt = VT_DISPATCH;
    result.pdispVal = new RecordedObject(NextObjectName(member));
  }

  std::string name_;
  std::atomic<ULONG> refs_{1};
  std::map<std::string, int> calls_;
};

std::string ObjectName(IDispatch* dispatch) {
  IDispatch* ours = nullptr;
  if (dispatch && SUCCEEDED(dispatch->QueryInterface(kRecordedObjectIid, reinterpret_cast<void**>(&ours)))) {
    std::string name = static_cast<RecordedObject*>(ours)->name();
    ours->Release();
    return name;
  }
  return "dispatch";
}

// Automation's true is -1; any other non-zero value shows as a number.
std::string FormatBool(VARIANT_BOOL b) {
  if (b == VARIANT_TRUE) return "true";
  return b == VARIANT_FALSE ? "false" : std::to_string(b);
}

std::string FormatNumber(double d) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", d);
  return buffer;
}

// A by-reference argument: the type behind the reference and the value
// found there, so that every wire form reads differently.
std::string FormatReference(const VARIANT& v) {
  if (!v.byref) return "vt" + std::to_string(v.vt) + ":null";
  switch (v.vt & ~VT_BYREF) {
    case VT_BSTR: return "str&:" + TranscriptQuote(reinterpret_cast<const char16_t*>(*v.pbstrVal ? *v.pbstrVal : L""));
    case VT_I4: return "i4&:" + std::to_string(*v.plVal);
    case VT_I2: return "i2&:" + std::to_string(*v.piVal);
    case VT_BOOL: return "bool&:" + FormatBool(*v.pboolVal);
    case VT_R8: return "r8&:" + FormatNumber(*v.pdblVal);
    case VT_VARIANT: return "var&:" + FormatValue(*v.pvarVal);
    case VT_DISPATCH: return "obj&:" + ObjectName(*v.ppdispVal);
    default: return "vt" + std::to_string(v.vt);
  }
}

std::string FormatValue(const VARIANT& v) {
  if (v.vt & VT_BYREF) return FormatReference(v);
  switch (v.vt) {
    case VT_EMPTY: return "empty";
    case VT_BSTR: return "str:" + TranscriptQuote(reinterpret_cast<const char16_t*>(v.bstrVal ? v.bstrVal : L""));
    case VT_I4: return "i4:" + std::to_string(v.lVal);
    case VT_I2: return "i2:" + std::to_string(v.iVal);
    case VT_BOOL: return "bool:" + FormatBool(v.boolVal);
    case VT_R8: return "r8:" + FormatNumber(v.dblVal);
    case VT_DISPATCH: return ObjectName(v.pdispVal);
    default: return "vt" + std::to_string(v.vt);
  }
}

class Factory : public IClassFactory {
 public:
  explicit Factory(const char* prog_id) : prog_id_(prog_id) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The two factories live as long as the DLL.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    std::map<std::string, Rule> rules = ParseScript(WideToUtf8(Environment(L"TABELKO_RECORDER_SCRIPT")));
    if (auto refused = rules.find("create"); refused != rules.end() && refused->second.action == "hresult") {
      Log(std::string("refuse to create \"") + prog_id_ + "\"");
      return static_cast<HRESULT>(refused->second.code);
    }
    auto* object = new RecordedObject(NextObjectName("App"));
    Log(std::string("create \"") + prog_id_ + "\" -> " + object->name());
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }

 private:
  const char* prog_id_;
};

Factory g_excel("excel.application");
Factory g_word("word.application");

}  // namespace

}  // namespace tabelko::recorder

extern "C" HRESULT STDMETHODCALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  using namespace tabelko::recorder;
  if (clsid == kExcelClsid) return g_excel.QueryInterface(iid, out);
  if (clsid == kWordClsid) return g_word.QueryInterface(iid, out);
  *out = nullptr;
  return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
  return tabelko::recorder::g_locks == 0 ? S_OK : S_FALSE;
}
