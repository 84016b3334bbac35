// Late-bound automation: handles that hold one object, and calls by member
// name of three kinds (call, read, write) with typed arguments.  Member names
// are looked up anew at every call.  Backends (COM on Windows, the built-in
// servers on POSIX, the recording server in tests) implement AutoObject.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/codepage.h"

namespace tabelko {

class AutoObject;

/// An automation handle: empty, or holding one object.  Assigning another
/// object or clearing it releases the object held.
class AutoHandle {
 public:
  AutoHandle() = default;
  AutoHandle(std::shared_ptr<AutoObject> object, const TextCodec* codec)
      : object_(std::move(object)), codec_(codec) {}

  bool empty() const { return !object_; }
  void Clear() { object_.reset(); }
  AutoObject* get() const { return object_.get(); }
  const std::shared_ptr<AutoObject>& shared() const { return object_; }
  const TextCodec* codec() const { return codec_; }
  void set_codec(const TextCodec* codec) { codec_ = codec; }

 private:
  std::shared_ptr<AutoObject> object_;
  const TextCodec* codec_ = nullptr;
};

/// An automation value: a call's result, or an argument passed by value.
class Variant {
 public:
  enum class Type { Empty, Bool, Int16, Int32, Double, String, Object };

  Variant() = default;
  static Variant Bool(bool b) { return Variant(Data(std::in_place_index<1>, b)); }
  static Variant Int16(int16_t n) { return Variant(Data(std::in_place_index<2>, n)); }
  static Variant Int32(int32_t n) { return Variant(Data(std::in_place_index<3>, n)); }
  static Variant Double(double d) { return Variant(Data(std::in_place_index<4>, d)); }
  static Variant String(std::u16string s) { return Variant(Data(std::in_place_index<5>, std::move(s))); }
  static Variant Object(AutoHandle h) { return Variant(Data(std::in_place_index<6>, std::move(h))); }

  Type type() const { return static_cast<Type>(data_.index()); }
  bool AsBool() const { return std::get<1>(data_); }
  int16_t AsInt16() const { return std::get<2>(data_); }
  int32_t AsInt32() const { return std::get<3>(data_); }
  double AsDouble() const { return std::get<4>(data_); }
  const std::u16string& AsString() const { return std::get<5>(data_); }
  const AutoHandle& AsObject() const { return std::get<6>(data_); }

  /// The value as an integer, converted as automation converts it (numbers,
  /// Booleans, numeric strings); throws a type-mismatch AppError otherwise.
  int32_t ToInteger() const;
  /// The object held, or an empty handle for any other value.
  AutoHandle ToObject() const&;
  /// The same, taking the object out of a result that is about to go.
  AutoHandle ToObject() &&;
  /// Gives an object result the caller's code page for later calls.
  void AdoptCodec(const TextCodec* codec);

 private:
  using Data = std::variant<std::monostate, bool, int16_t, int32_t, double, std::u16string, AutoHandle>;
  explicit Variant(Data d) : data_(std::move(d)) {}
  Data data_;
};

enum class InvokeKind { Call, Read, Write };
enum class ArgKind { String, StringRef, Int32, Int32Ref, Int16, Bool, Value };

/// One argument of a call, in the program's code page.  Made by the million
/// (a few for every cell a writer fills), so made inline and cheap to drop.
class AutoArg {
 public:
  static AutoArg Str(std::string_view ansi) {
    AutoArg a(ArgKind::String);
    a.text_ = ansi;
    return a;
  }
  /// The text is written back into |ansi| after the call.
  static AutoArg StrRef(std::string& ansi) {
    AutoArg a(ArgKind::StringRef);
    a.text_ref_ = &ansi;
    return a;
  }
  static AutoArg Int(int32_t n) {
    AutoArg a(ArgKind::Int32);
    a.number_ = n;
    return a;
  }
  /// The server gets a reference to |n| itself.
  static AutoArg IntRef(int32_t& n) {
    AutoArg a(ArgKind::Int32Ref);
    a.number_ref_ = &n;
    return a;
  }
  static AutoArg Small(int16_t n) {
    AutoArg a(ArgKind::Int16);
    a.number_ = n;
    return a;
  }
  static AutoArg Bool(bool b) {
    AutoArg a(ArgKind::Bool);
    a.number_ = b ? -1 : 0;
    return a;
  }
  static AutoArg Value(Variant v) {
    AutoArg a(ArgKind::Value);
    a.value_.emplace(std::move(v));
    return a;
  }
  /// Passes the argument as the named argument |name|.
  AutoArg Named(std::string_view name) && {
    name_ = name;
    return std::move(*this);
  }

  ArgKind kind() const { return kind_; }
  std::string_view name() const { return name_; }
  std::string_view text() const { return text_; }
  std::string* text_ref() const { return text_ref_; }
  int32_t number() const { return number_; }
  int32_t* number_ref() const { return number_ref_; }
  /// Only for an argument made by Value.
  const Variant& value() const { return *value_; }

 private:
  explicit AutoArg(ArgKind kind) : kind_(kind) {}
  ArgKind kind_;
  std::string_view name_;
  std::string_view text_;
  std::string* text_ref_ = nullptr;
  int32_t number_ = 0;
  int32_t* number_ref_ = nullptr;
  std::optional<Variant> value_;  ///< only a Value has one: most arguments never touch a Variant
};

/// An argument as a backend receives it: strings already wide.
struct WireArg {
  ArgKind kind = ArgKind::Int32;
  std::u16string text;            ///< String, StringRef (a copy the server may change)
  int32_t number = 0;             ///< Int32, Int16; Bool as -1 or 0
  int32_t* number_ref = nullptr;  ///< Int32Ref: the program's own variable
  Variant value;                  ///< Value
};

/// Most arguments a call can take, named ones included.
constexpr size_t kMaxArgs = 4;

/// What a backend implements: one object, as IDispatch offers it.
class AutoObject {
 public:
  virtual ~AutoObject() = default;
  /// Fills |ids| for |names| (the member first, then the names of named
  /// arguments), matching without regard to letter case.  False when a name
  /// is unknown.  May throw AppError for other failures.
  virtual bool GetIdsOfNames(std::span<const std::string_view> names, std::span<int32_t> ids) = 0;
  /// Invokes |member| once.  |args| stand first to last; the last
  /// |named_ids.size()| of them are the named arguments.  Returns the result
  /// (Empty when there is none) or throws AppError with the call's text.
  virtual Variant Invoke(int32_t member, InvokeKind kind, bool want_result, std::span<WireArg> args,
                         std::span<const int32_t> named_ids) = 0;
};

/// Invokes |member| on |object|.  Throws AppError with the texts of the call
/// convention: an empty handle, an unknown name, or the server's failure.
Variant Invoke(const AutoHandle& object, InvokeKind kind, std::string_view member,
               std::initializer_list<AutoArg> args, bool want_result);

/// A call whose result is used.
inline Variant Call(const AutoHandle& object, std::string_view member,
                    std::initializer_list<AutoArg> args = {}) {
  return Invoke(object, InvokeKind::Call, member, args, true);
}
/// A call whose result is not requested.
inline void CallVoid(const AutoHandle& object, std::string_view member,
                     std::initializer_list<AutoArg> args = {}) {
  Invoke(object, InvokeKind::Call, member, args, false);
}
/// A property read, the arguments serving as indexes.
inline Variant Read(const AutoHandle& object, std::string_view member,
                    std::initializer_list<AutoArg> args = {}) {
  return Invoke(object, InvokeKind::Read, member, args, true);
}
/// A property write.
inline void Write(const AutoHandle& object, std::string_view member, AutoArg value) {
  Invoke(object, InvokeKind::Write, member, {value}, false);
}

/// UserText::OleError with |code| in eight hexadecimal digits.
std::string OleErrorText(uint32_t code);
/// The text of a call the object rejected: its |description| less trailing
/// blanks, control bytes and full stops; else |system_message|; else
/// OleErrorText(code).
std::string ExceptionText(std::u16string_view description, std::string_view system_message,
                          uint32_t code);
/// The text of a failing result code: |system_message| or OleErrorText(code).
std::string SysErrorText(std::string_view system_message, uint32_t code);

}  // namespace tabelko
