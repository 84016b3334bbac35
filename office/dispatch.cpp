#include "office/dispatch.h"

#include <cmath>
#include <cstdio>

namespace tabelko::office {

namespace {

constexpr uint32_t kMemberNotFound = 0x80020003;  // DISP_E_MEMBERNOTFOUND
constexpr uint32_t kBadParamCount = 0x8002000E;   // DISP_E_BADPARAMCOUNT
constexpr uint32_t kTypeMismatch = 0x80020005;    // DISP_E_TYPEMISMATCH

}  // namespace

bool ServerObject::GetIdsOfNames(std::span<const std::string_view> names, std::span<int32_t> ids) {
  for (size_t i = 0; i < names.size(); ++i) {
    ids[i] = members_.Find(names[i]);
    if (ids[i] < 0) return false;
  }
  return true;
}

AppError Refusal(std::string description) {
  return AppError(ErrorKind::OleException, std::move(description));
}

AppError NotSupported() { return AppError(ErrorKind::OleSysError, OleErrorText(kMemberNotFound)); }

void ExpectArgCount(std::span<const WireArg> args, size_t min, size_t max) {
  if (args.size() < min || args.size() > max) {
    throw AppError(ErrorKind::OleSysError, OleErrorText(kBadParamCount));
  }
}

void ExpectRead(InvokeKind kind) {
  if (kind == InvokeKind::Write) throw NotSupported();
}

void ExpectWrite(InvokeKind kind) {
  if (kind != InvokeKind::Write) throw NotSupported();
}

int32_t IntArg(const WireArg& arg) {
  switch (arg.kind) {
    case ArgKind::Int32Ref: return *arg.number_ref;
    case ArgKind::Value: return arg.value.ToInteger();
    case ArgKind::String:
    case ArgKind::StringRef: return Variant::String(arg.text).ToInteger();
    default: return arg.number;
  }
}

double NumberArg(const WireArg& arg) {
  if (arg.kind == ArgKind::Value && arg.value.type() == Variant::Type::Double) {
    double d = arg.value.AsDouble();
    if (!std::isfinite(d)) throw AppError(ErrorKind::OleSysError, OleErrorText(kTypeMismatch));
    return d;
  }
  return IntArg(arg);
}

std::u16string_view TextArg(const WireArg& arg, std::u16string& scratch) {
  auto decimal = [&scratch](double d) -> std::u16string_view {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    scratch.clear();
    for (const char* p = buf; *p; ++p) scratch += static_cast<char16_t>(*p);
    return scratch;
  };
  switch (arg.kind) {
    case ArgKind::String:
    case ArgKind::StringRef: return arg.text;
    case ArgKind::Int32Ref: return decimal(*arg.number_ref);
    case ArgKind::Bool: return arg.number ? u"True" : u"False";
    case ArgKind::Value:
      switch (arg.value.type()) {
        case Variant::Type::String: return arg.value.AsString();
        case Variant::Type::Empty: return u"";
        case Variant::Type::Double: return decimal(arg.value.AsDouble());
        case Variant::Type::Object: throw AppError(ErrorKind::OleSysError, OleErrorText(kTypeMismatch));
        default: return decimal(arg.value.ToInteger());
      }
    default: return decimal(arg.number);
  }
}

Variant ObjectResult(std::shared_ptr<AutoObject> object) {
  return Variant::Object(AutoHandle(std::move(object), nullptr));
}

}  // namespace tabelko::office
