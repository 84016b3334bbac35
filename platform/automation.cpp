/*
 * Carries a late-bound call from the program's code page to a backend object and back. Invoke
 * resolves the member and argument names to ids, lays the arguments out as wide WireArgs, calls
 * the object once, then copies changed text back to the caller and hands its codec to an object
 * result. The Variant conversions turn such a result into an integer or a handle. Refusals found
 * here are thrown as AppError, and the functions at the end choose the text for a failed call.
 */
#include "platform/automation.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/error.h"
#include "platform/texts.h"

namespace tabelko {

namespace {

constexpr uint32_t kTypeMismatch = 0x80020005;  // DISP_E_TYPEMISMATCH
constexpr uint32_t kBadArgCount = 0x8002000E;   // DISP_E_BADPARAMCOUNT

// The arguments of one call, only as many as it has: a writer makes millions
// of calls of one or two arguments each.
class WireArgs {
 public:
  WireArgs() = default;
  ~WireArgs() {
    for (WireArg& arg : span()) arg.~WireArg();
  }
  WireArgs(const WireArgs&) = delete;
  WireArgs& operator=(const WireArgs&) = delete;

  /// A new argument of |kind|, as WireArg starts one.
  WireArg& Add(ArgKind kind) {
    return *::new (static_cast<void*>(&storage_[count_++]))
        WireArg{.kind = kind, .text = {}, .number = 0, .number_ref = nullptr, .value = {}};
  }
  /// A new argument of |kind| holding |ansi| made wide, converted straight
  /// into its place.
  WireArg& AddText(ArgKind kind, std::string_view ansi, const TextCodec& codec) {
    return *::new (static_cast<void*>(&storage_[count_++]))
        WireArg{.kind = kind, .text = codec.ToWide(ansi), .number = 0, .number_ref = nullptr, .value = {}};
  }
  // Each Slot has the size and alignment of a WireArg, so the slots can be walked as an array of
  // them; the span ends at count_, before the raw slots.
  std::span<WireArg> span() { return {std::launder(reinterpret_cast<WireArg*>(storage_)), count_}; }

 private:
  struct alignas(WireArg) Slot {
    unsigned char bytes[sizeof(WireArg)];
  };
  // Raw bytes, so unused slots cost no construction. Nothing here checks the bound: Invoke refuses
  // more than kMaxArgs arguments before it adds one.
  Slot storage_[kMaxArgs];
  size_t count_ = 0;
};

AppError TypeMismatch() { return AppError(ErrorKind::OleSysError, OleErrorText(kTypeMismatch)); }

// Automation rounds to the nearest integer, halves to the even one.
int32_t RoundToInteger(double d) {
  // Written as a negation so that NaN, which fails every comparison, is refused too. The bounds
  // let halves through to the rounding: -2147483648.5 becomes -2147483648 and fits, while
  // 2147483647.5 becomes 2147483648 and is refused by the second test.
  if (!(d >= -2147483648.5 && d <= 2147483647.5)) throw TypeMismatch();
  double r = std::nearbyint(d);
  if (r < -2147483648.0 || r > 2147483647.0) throw TypeMismatch();
  return static_cast<int32_t>(r);
}

int32_t ParseInteger(const std::u16string& s) {
  std::string narrow;
  for (char16_t c : s) {
    // Only plain decimal notation converts; strtod alone would also take
    // "nan", "inf" and hexadecimal floats.
    bool numeric = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' ||
                   c == u'E' || c == u' ';
    if (!numeric) throw TypeMismatch();
    narrow += static_cast<char>(c);
  }
  char* end = nullptr;
  // strtod reports a range error only through errno, so an old value must be cleared first;
  // "1e999" is then a mismatch.
  errno = 0;
  double d = std::strtod(narrow.c_str(), &end);
  if (end == narrow.c_str() || errno != 0) throw TypeMismatch();
  while (*end == ' ') ++end;
  // Only blanks may follow the number: "12.5 " gives 12, but "1 2" stops at the 2 and is refused.
  if (*end != '\0') throw TypeMismatch();
  return RoundToInteger(d);
}

}  // namespace

int32_t Variant::ToInteger() const {
  switch (type()) {
    case Type::Bool: return AsBool() ? -1 : 0;
    case Type::Int16: return AsInt16();
    case Type::Int32: return AsInt32();
    case Type::Double: return RoundToInteger(AsDouble());
    case Type::String: return ParseInteger(AsString());
    case Type::Empty: return 0;
    case Type::Object: break;
  }
  throw TypeMismatch();
}

AutoHandle Variant::ToObject() const& {
  return type() == Type::Object ? AsObject() : AutoHandle();
}

AutoHandle Variant::ToObject() && {
  // Moving the handle out avoids a reference count change and leaves this Variant holding an empty
  // handle.
  auto* object = std::get_if<AutoHandle>(&data_);
  return object ? std::move(*object) : AutoHandle();
}

void Variant::AdoptCodec(const TextCodec* codec) {
  if (auto* h = std::get_if<AutoHandle>(&data_)) h->set_codec(codec);
}

Variant Invoke(const AutoHandle& object, InvokeKind kind, std::string_view member,
               std::initializer_list<AutoArg> args, bool want_result) {
  if (object.empty()) {
    throw AppError(ErrorKind::NoObject, TextFor(UserText::NoObject));
  }
  // The fixed arrays below and WireArgs rely on this limit.
  if (args.size() > kMaxArgs) throw AppError(ErrorKind::OleSysError, OleErrorText(kBadArgCount));
  const TextCodec& codec = *object.codec();

  // Servers take the named arguments after the positional ones, whatever
  // order the caller wrote them in.  Most calls name none.
  std::array<const AutoArg*, kMaxArgs> order;
  std::array<int32_t, kMaxArgs + 1> ids;
  size_t n = 0;
  // Positional arguments fill order first, named ones follow. For A named, B positional, C named,
  // order becomes B, A, C and names becomes member, A, C, so ids[1] and ids[2] belong to the last
  // two arguments.
  for (const AutoArg& a : args) {
    if (a.name().empty()) order[n++] = &a;
  }
  size_t name_count = 1;
  bool known;
  if (n == args.size()) {
    known = object.get()->GetIdsOfNames({&member, 1}, {ids.data(), 1});
  } else {
    std::array<std::string_view, kMaxArgs + 1> names;
    names[0] = member;
    for (const AutoArg& a : args) {
      if (a.name().empty()) continue;
      order[n++] = &a;
      names[name_count++] = a.name();
    }
    known = object.get()->GetIdsOfNames({names.data(), name_count}, {ids.data(), name_count});
  }
  if (!known) throw AppError(ErrorKind::UnknownMember, FormatText(UserText::UnknownMember, member));

  WireArgs wire;
  bool has_ref_text = false;
  for (size_t i = 0; i < n; ++i) {
    const AutoArg& a = *order[i];
    switch (a.kind()) {
      case ArgKind::String: wire.AddText(a.kind(), a.text(), codec); break;
      case ArgKind::StringRef:
        wire.AddText(a.kind(), *a.text_ref(), codec);
        has_ref_text = true;
        break;
      case ArgKind::Int32Ref: wire.Add(a.kind()).number_ref = a.number_ref(); break;
      case ArgKind::Value: wire.Add(a.kind()).value = a.value(); break;
      default: wire.Add(a.kind()).number = a.number(); break;
    }
  }
  Variant result = object.get()->Invoke(ids[0], kind, want_result, wire.span(), {ids.data() + 1, name_count - 1});
  // Slot i of wire was filled from order[i], so the same index finds the caller's string. When the
  // call throws, this is not reached and the strings keep their text.
  for (size_t i = 0; has_ref_text && i < n; ++i) {
    if (order[i]->kind() == ArgKind::StringRef) *order[i]->text_ref() = codec.FromWide(wire.span()[i].text);
  }
  result.AdoptCodec(&codec);
  return result;
}

std::string OleErrorText(uint32_t code) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08X", code);
  return FormatText(UserText::OleError, buf);
}

std::string ExceptionText(std::u16string_view description, std::string_view system_message,
                          uint32_t code) {
  // "Not found.\r\n" becomes "Not found"; a description of nothing but stops and blanks ends up
  // empty and falls back to the system message or the code.
  while (!description.empty() && (description.back() <= 0x20 || description.back() == u'.')) {
    description.remove_suffix(1);
  }
  if (!description.empty()) return WideToUtf8(description);
  return SysErrorText(system_message, code);
}

std::string SysErrorText(std::string_view system_message, uint32_t code) {
  if (!system_message.empty()) return std::string(system_message);
  return OleErrorText(code);
}

}  // namespace tabelko
