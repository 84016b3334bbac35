#include "office/dispatch.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tabelko::office {

namespace {

constexpr uint32_t kMemberNotFound = 0x80020003;  // DISP_E_MEMBERNOTFOUND
constexpr uint32_t kBadParamCount = 0x8002000E;   // DISP_E_BADPARAMCOUNT
constexpr uint32_t kTypeMismatch = 0x80020005;    // DISP_E_TYPEMISMATCH
// Longer names are rare and looked up each time.
constexpr size_t kRememberedBytes = 24;

// What a name resolved to in a table, kept by the name's address: the
// writers pass the same literals call after call, so each of their names is
// looked up once in a run.  The bytes are kept and compared too, since an
// address may come back holding another name.
struct Remembered {
  const MemberTable* table = nullptr;
  const char* address = nullptr;
  size_t size = 0;
  std::array<char, kRememberedBytes> bytes{};
  int32_t id = -1;
};

template <class Word>
Word Load(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The |n| bytes (at most kRememberedBytes) at |a| and |b| are the same:
// loads of fixed sizes that overlap, never a byte past either.
bool SameBytes(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) {
      if (Load<uint64_t>(a + i) != Load<uint64_t>(b + i)) return false;
    }
    return Load<uint64_t>(a + n - 8) == Load<uint64_t>(b + n - 8);
  }
  if (n >= 4) return Load<uint32_t>(a) == Load<uint32_t>(b) && Load<uint32_t>(a + n - 4) == Load<uint32_t>(b + n - 4);
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

int32_t Resolve(const MemberTable& table, std::string_view name) {
  if (name.size() > kRememberedBytes) return table.Find(name);
  constinit static thread_local std::array<Remembered, 64> remembered{};
  const uint64_t mixed = (reinterpret_cast<uintptr_t>(name.data()) ^ reinterpret_cast<uintptr_t>(&table)) *
                         0x9E3779B97F4A7C15ull;
  Remembered& slot = remembered[mixed >> 58];
  if (slot.table == &table && slot.address == name.data() && slot.size == name.size() &&
      SameBytes(slot.bytes.data(), name.data(), name.size())) {
    return slot.id;
  }
  const int32_t id = table.Find(name);
  slot.table = &table;
  slot.address = name.data();
  slot.size = name.size();
  name.copy(slot.bytes.data(), name.size());
  slot.id = id;
  return id;
}

}  // namespace

bool ServerObject::GetIdsOfNames(std::span<const std::string_view> names, std::span<int32_t> ids) {
  if (names.size() == 1) {  // a member with no named arguments: nearly every call
    ids[0] = Resolve(members_, names[0]);
    return ids[0] >= 0;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    ids[i] = Resolve(members_, names[i]);
    if (ids[i] < 0) return false;
  }
  return true;
}

AppError Refusal(std::string description) {
  return AppError(ErrorKind::OleException, std::move(description));
}

AppError NotSupported() { return AppError(ErrorKind::OleSysError, OleErrorText(kMemberNotFound)); }

void RefuseArgCount() { throw AppError(ErrorKind::OleSysError, OleErrorText(kBadParamCount)); }

int32_t ConvertedIntArg(const WireArg& arg) {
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

std::u16string_view ConvertedTextArg(const WireArg& arg, std::u16string& scratch) {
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
