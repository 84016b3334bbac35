#include "hosts/win32/com_automation.h"

#include <array>
#include <string>
#include <vector>

#include "platform/error.h"
#include "hosts/win32/ansi_text.h"
#include "hosts/win32/system_message.h"

namespace tabelko::win32 {

namespace {

WORD DispatchFlags(InvokeKind kind, bool want_result, size_t arg_count) {
  switch (kind) {
    case InvokeKind::Read: return DISPATCH_PROPERTYGET;
    case InvokeKind::Write: return DISPATCH_PROPERTYPUT;
    case InvokeKind::Call: break;
  }
  // A member without arguments may be a property as well as a method.
  return (arg_count == 0 && want_result) ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : DISPATCH_METHOD;
}

// The wire form of each argument, plus the storage it points into.
class ArgumentBlock {
 public:
  // The vectors get their full size here and never grow, because the variants point into them.
  // Storage keeps the caller's order and only |variants_| is reversed: of three arguments, number
  // 0 lands in variants_[2]. The caller's array must outlive the block, since |args_| is only a
  // view of it.
  explicit ArgumentBlock(std::span<WireArg> args)
      : args_(args), strings_(args.size()), variants_(args.size()), values_(args.size()) {
    for (VARIANT& v : variants_) VariantInit(&v);
    // Servers expect the last argument first.
    for (size_t i = 0; i < args.size(); ++i) Fill(args[i], i, variants_[args.size() - 1 - i]);
  }
  ArgumentBlock(const ArgumentBlock&) = delete;
  ArgumentBlock& operator=(const ArgumentBlock&) = delete;

  VARIANTARG* data() { return variants_.empty() ? nullptr : variants_.data(); }

  /// Copies the texts that the server may have changed back to the caller.
  void WriteBack() {
    for (size_t i = 0; i < args_.size(); ++i) {
      // Only texts need copying; for an Int32Ref the server writes straight into the caller's
      // number.
      if (args_[i].kind == ArgKind::StringRef) args_[i].text = strings_[i].Text();
    }
  }

 private:
  void Fill(WireArg& arg, size_t i, VARIANT& v) {
    switch (arg.kind) {
      case ArgKind::String:
        Assign(i, arg.text);
        v.vt = VT_BSTR;
        v.bstrVal = strings_[i].get();
        break;
      case ArgKind::StringRef:
        Assign(i, arg.text);
        v.vt = VT_BSTR | VT_BYREF;
        // The server gets the address of the string pointer and may put another string there, so
        // WriteBack reads the text from |strings_| afterwards.
        v.pbstrVal = strings_[i].Slot();
        break;
      case ArgKind::Int32:
        v.vt = VT_I4;
        v.lVal = arg.number;
        break;
      case ArgKind::Int32Ref:
        v.vt = VT_I4 | VT_BYREF;
        v.plVal = reinterpret_cast<LONG*>(arg.number_ref);
        break;
      case ArgKind::Int16:
        v.vt = VT_I2;
        v.iVal = static_cast<SHORT>(arg.number);
        break;
      case ArgKind::Bool:
        v.vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1, so a nonzero number is mapped to it rather than passed
        // through.
        v.boolVal = arg.number ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case ArgKind::Value:
        // The variant itself goes by value; |values_| keeps what it owns.
        ToVariant(arg.value, *values_[i].get());
        // A plain struct copy: both variants now hold the same string or object pointer. Clearing
        // |variants_| as well would release it twice.
        v = values_[i].value();
        break;
    }
  }

  // A failed copy would reach the server as an empty string.
  void Assign(size_t i, const std::u16string& text) {
    strings_[i].Assign(text);
    if (!strings_[i].get()) throw SysError(E_OUTOFMEMORY);
  }

  static void ToVariant(const Variant& value, VARIANT& out) {
    switch (value.type()) {
      case Variant::Type::Empty: out.vt = VT_EMPTY; break;
      case Variant::Type::Bool:
        out.vt = VT_BOOL;
        out.boolVal = value.AsBool() ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case Variant::Type::Int16: out.vt = VT_I2; out.iVal = value.AsInt16(); break;
      case Variant::Type::Int32: out.vt = VT_I4; out.lVal = value.AsInt32(); break;
      case Variant::Type::Double: out.vt = VT_R8; out.dblVal = value.AsDouble(); break;
      case Variant::Type::String: {
        const std::u16string& s = value.AsString();
        out.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.data()), static_cast<UINT>(s.size()));
        // The type is set only once the text exists, so a throw does not leave |out| marked as a
        // string.
        if (!out.bstrVal) throw SysError(E_OUTOFMEMORY);
        out.vt = VT_BSTR;
        break;
      }
      case Variant::Type::Object: {
        // An object that is not a DispatchObject has no IDispatch to hand over and reaches the
        // server as a null object.
        auto* object = dynamic_cast<DispatchObject*>(value.AsObject().get());
        out.vt = VT_DISPATCH;
        out.pdispVal = object ? object->dispatch() : nullptr;
        // The variant owns a reference of its own, which is given back when it is cleared.
        if (out.pdispVal) out.pdispVal->AddRef();
        break;
      }
    }
  }

  std::span<WireArg> args_;
  std::vector<Bstr> strings_;
  std::vector<VARIANT> variants_;      // what the server gets; owns nothing
  std::vector<VariantHolder> values_;  // automation values passed by value
};

// Leaves |v| the owner of what it holds: text is copied and an object gets a further reference, so
// the caller can still clear |v|.
Variant FromVariant(VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return Variant();
    case VT_BOOL: return Variant::Bool(v.boolVal != VARIANT_FALSE);
    case VT_I2: return Variant::Int16(v.iVal);
    case VT_I4: return Variant::Int32(v.lVal);
    case VT_R8: return Variant::Double(v.dblVal);
    case VT_BSTR: return Variant::String(Bstr::ToText(v.bstrVal));
    case VT_DISPATCH:
      if (!v.pdispVal) return Variant();
      v.pdispVal->AddRef();
      return Variant::Object(
          AutoHandle(std::make_shared<DispatchObject>(ComPtr<IDispatch>(v.pdispVal)), nullptr));
    case VT_UNKNOWN: {
      if (!v.punkVal) return Variant();
      ComPtr<IDispatch> dispatch;
      // An object without IDispatch cannot be automated and becomes an empty value, not an error.
      if (FAILED(v.punkVal->QueryInterface(IID_IDispatch, dispatch.PutVoid()))) return Variant();
      return Variant::Object(AutoHandle(std::make_shared<DispatchObject>(std::move(dispatch)), nullptr));
    }
    default: break;
  }
  // Types without a case of their own go through a conversion to double: a currency value of 12.5
  // becomes 12.5, and a date becomes its day number. What cannot be converted, such as an array,
  // becomes empty.
  VariantHolder number;
  if (SUCCEEDED(VariantChangeType(number.get(), &v, 0, VT_R8))) {
    return Variant::Double(number.value().dblVal);
  }
  return Variant();
}

// The error information a server fills in; its strings are ours to free.
class ExceptionInfo {
 public:
  ExceptionInfo() = default;
  ExceptionInfo(const ExceptionInfo&) = delete;
  ExceptionInfo& operator=(const ExceptionInfo&) = delete;
  ~ExceptionInfo() {
    SysFreeString(info_.bstrSource);
    SysFreeString(info_.bstrDescription);
    SysFreeString(info_.bstrHelpFile);
  }
  EXCEPINFO* get() { return &info_; }

  AppError ToError() {
    // A server may put off filling in the fields until this function is called, so it has to run
    // before any of them is read.
    if (info_.pfnDeferredFillIn) info_.pfnDeferredFillIn(&info_);
    // Servers fill in either scode or wCode. With scode 0 and wCode 1004, the code is 1004.
    uint32_t code = info_.scode != 0 ? static_cast<uint32_t>(info_.scode) : info_.wCode;
    return AppError(ErrorKind::OleException,
                    ExceptionText(Bstr::ToText(info_.bstrDescription), SystemMessage(code), code));
  }

 private:
  EXCEPINFO info_{};
};

}  // namespace

AppError SysError(HRESULT hr) {
  auto code = static_cast<uint32_t>(hr);
  return AppError(ErrorKind::OleSysError, SysErrorText(SystemMessage(code), code));
}

bool DispatchObject::GetIdsOfNames(std::span<const std::string_view> names, std::span<int32_t> ids) {
  std::vector<std::u16string> wide;
  std::vector<LPOLESTR> pointers;
  for (std::string_view name : names) wide.push_back(AnsiToWide(name));
  // A loop of its own, because adding to |wide| can move its strings, and short ones hold their
  // characters inside themselves; pointers taken earlier would dangle.
  for (std::u16string& w : wide) pointers.push_back(reinterpret_cast<LPOLESTR>(w.data()));
  // Only the number of names is passed, so |ids| must have room for at least that many.
  HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(pointers.size()),
                                        GetThreadLocale(), reinterpret_cast<DISPID*>(ids.data()));
  if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND) return false;
  if (FAILED(hr)) throw SysError(hr);
  return true;
}

Variant DispatchObject::Invoke(int32_t member, InvokeKind kind, bool want_result,
                               std::span<WireArg> args, std::span<const int32_t> named_ids) {
  ArgumentBlock block(args);
  // Named arguments stand first in the reversed array, in reverse order.
  std::array<DISPID, kMaxArgs + 1> named{};
  size_t named_count = 0;
  if (kind == InvokeKind::Write) {
    // The value to assign is the last argument, hence first in the reversed array, and must carry
    // this id. |named_ids| is not used for a write.
    named[named_count++] = DISPID_PROPERTYPUT;
  } else {
    // For arguments a, b, c with b and c named by ids 7 and 9, the array holds c, b, a and the ids
    // go in as 9, 7.
    for (size_t i = named_ids.size(); i-- > 0;) named[named_count++] = named_ids[i];
  }
  DISPPARAMS params{block.data(), named_count ? named.data() : nullptr, static_cast<UINT>(args.size()),
                    static_cast<UINT>(named_count)};
  VariantHolder result;
  ExceptionInfo exception;
  UINT arg_error = 0;
  HRESULT hr = dispatch_->Invoke(member, IID_NULL, 0, DispatchFlags(kind, want_result, args.size()),
                                 &params, want_result ? result.get() : nullptr, exception.get(), &arg_error);
  // Has to come before the general check: this is a failure code too, and the server's own
  // description would be lost.
  if (hr == DISP_E_EXCEPTION) throw exception.ToError();
  if (FAILED(hr)) throw SysError(hr);
  // Reached only on success, so after a failed call the caller's texts are unchanged.
  block.WriteBack();
  // Without a wanted result the holder was never filled, and this gives an empty Variant.
  return FromVariant(*result.get());
}

namespace {

// |prog_id|'s stand-in where |hr| says that nothing is registered for it,
// else the failure.
AutoHandle StandInFor(std::string_view prog_id, const TextCodec* codec, const StandIn& stand_in, HRESULT hr) {
  // Calling an empty std::function would throw, so it is tested first. A null object from it falls
  // through to the original failure.
  if (stand_in) {
    if (std::shared_ptr<AutoObject> object = stand_in(prog_id)) return AutoHandle(std::move(object), codec);
  }
  throw SysError(hr);
}

}  // namespace

// COM must be initialised on the calling thread, or creating the object fails and that failure is
// thrown.
AutoHandle CreateDispatchObject(std::string_view prog_id, const TextCodec* codec, const StandIn& stand_in) {
  std::u16string wide = AnsiToWide(prog_id.substr(0, 127));
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(wide.c_str()), &clsid);
  if (FAILED(hr)) return StandInFor(prog_id, codec, stand_in, hr);
  ComPtr<IUnknown> unknown;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                        unknown.PutVoid());
  if (hr == REGDB_E_CLASSNOTREG) return StandInFor(prog_id, codec, stand_in, hr);
  if (FAILED(hr)) throw SysError(hr);
  ComPtr<IDispatch> dispatch;
  hr = unknown.QueryInto(IID_IDispatch, dispatch);
  if (FAILED(hr)) throw SysError(hr);
  return AutoHandle(std::make_shared<DispatchObject>(std::move(dispatch)), codec);
}

}  // namespace tabelko::win32
