/*
 * Stands in for an automation server and writes each invoked call as one line of a transcript. A
 * call takes two steps on a RecordedObject: GetIdsOfNames picks the rules that apply and hands out
 * ids, then Invoke builds the line, applies those rules and gives a result. The result is
 * scripted, made up, or fetched from a real object when a backend is set. Invoke relies on what
 * the last lookup on the same object left behind, so each call needs its own lookup just before
 * it. Log, ids, counters and rules sit in one State shared by the server and its objects.
 */
#include "platform/fake/recording_server.h"

#include <cstdio>
#include <map>
#include <set>
#include <variant>

#include "platform/ascii.h"
#include "platform/error.h"
#include "platform/fake/transcript.h"
#include "platform/texts.h"

namespace tabelko {

namespace {

// "call0" marks a call whose result the program did not ask for.
const char* KindWord(InvokeKind kind, bool want_result) {
  switch (kind) {
    case InvokeKind::Call: return want_result ? "call" : "call0";
    case InvokeKind::Read: return "get";
    case InvokeKind::Write: return "put";
  }
  return "?";
}

}  // namespace

// Held by shared pointer in the server and in every RecordedObject, so objects that outlive the
// server can still log, for instance their release.
struct RecordingServer::State {
  struct Rule {
    CallMatch match;
    // Counts matching lookups since the rule was added; compared with match.nth.
    int seen = 0;
    // The order of the alternatives matters: they are fetched by index, 0 for a failure, 1 for a
    // result and 2 for an action.
    std::variant<ScriptedFailure, Variant, std::function<void(std::span<WireArg>)>> effect;
  };

  std::vector<std::string> lines;
  std::map<std::string, int> objects_made;  // by lower-case member name
  std::map<std::string, int32_t> ids;       // by lower-case name
  std::vector<std::string> spellings;       // by id: the latest spelling
  std::set<std::string> unknown_prog_ids;
  std::vector<Rule> rules;
  bool log_releases = false;
  RecordingServer::Backend backend;

  // An id is the index of the name's slot in |spellings|. "Range" and then "range" share one id,
  // and the second lookup changes the slot to "range", so the log shows the spelling the program
  // used last.
  int32_t IdOf(std::string_view name) {
    auto [it, added] = ids.emplace(AsciiLowerCase(name), static_cast<int32_t>(spellings.size()));
    if (added) spellings.emplace_back();
    spellings[it->second] = std::string(name);
    return it->second;
  }

  // Numbers run per member name without regard to case: "Range" and then "range" give "Range#1"
  // and "range#2".
  std::string NextName(std::string_view member) {
    return std::string(member) + "#" + std::to_string(++objects_made[AsciiLowerCase(member)]);
  }

  // A target without a period fits that member on every object; "App#1.Quit" fits the one object
  // named App#1. The object part must match exactly, the member part in any letter case.
  static bool Matches(const CallMatch& m, const std::string& object, std::string_view member) {
    size_t dot = m.target.find('.');
    if (dot == std::string::npos) return AsciiLowerCase(m.target) == AsciiLowerCase(member);
    return m.target.compare(0, dot, object) == 0 && AsciiLowerCase(m.target.substr(dot + 1)) == AsciiLowerCase(member);
  }
};

namespace {

using State = RecordingServer::State;

class RecordedObject : public AutoObject {
 public:
  /// |real|, when given, is the object every call is passed on to.
  RecordedObject(std::shared_ptr<State> state, std::string name, std::shared_ptr<AutoObject> real = nullptr)
      : state_(std::move(state)), name_(std::move(name)), real_(std::move(real)) {}
  // Written when the last reference goes, so the line's position in the log shows when the program
  // let go of the object.
  ~RecordedObject() override {
    if (state_->log_releases) state_->lines.push_back("release " + name_);
  }

  const std::string& name() const { return name_; }

  // names[0] is the member and the rest are argument names, so |names| must not be empty. |ids| is
  // filled on success and needs as many elements.
  bool GetIdsOfNames(std::span<const std::string_view> names, std::span<int32_t> ids) override {
    pending_.clear();
    for (size_t i = 0; i < state_->rules.size(); ++i) {
      State::Rule& rule = state_->rules[i];
      if (!State::Matches(rule.match, name_, names[0])) continue;
      // Counting happens here and not in Invoke, so a lookup that goes on to fail counts too. With
      // nth 2 the first matching lookup passes, the second meets the rule and the third passes
      // again; nth 0 applies to all.
      ++rule.seen;
      if (rule.match.nth == 0 || rule.match.nth == rule.seen) pending_.push_back(i);
    }
    // An unknown member shows at the lookup, before any Invoke, and so leaves no line in the log.
    if (const ScriptedFailure* f = PendingFailure(); f && f->kind == ScriptedFailure::Kind::UnknownMember) {
      return false;
    }
    for (size_t k = 1; k < names.size(); ++k) {
      if (IsUnknownArgumentName(names[k])) return false;
    }
    if (real_) {
      // The real object has ids of its own; they are kept here for Forward, while the caller gets
      // ids from State.
      real_ids_.resize(names.size());
      if (!real_->GetIdsOfNames(names, real_ids_)) return false;
    }
    for (size_t k = 0; k < names.size(); ++k) ids[k] = state_->IdOf(names[k]);
    return true;
  }

  Variant Invoke(int32_t member, InvokeKind kind, bool want_result, std::span<WireArg> args,
                 std::span<const int32_t> named_ids) override {
    // A copy, because an action run below may itself look up names and so change or move the
    // stored spellings.
    const std::string member_name = state_->spellings.at(member);
    std::string line = name_ + "." + member_name + " " + KindWord(kind, want_result);
    // Named arguments come last: with 3 arguments and 1 named id, arguments 0 and 1 are positional
    // and argument 2 takes named_ids[0].
    size_t positional = args.size() - named_ids.size();
    for (size_t i = 0; i < args.size(); ++i) {
      line += i == 0 ? " " : ", ";
      if (i >= positional) line += state_->spellings.at(named_ids[i - positional]) + "=";
      // Written before any action or real call runs, so a by-reference argument shows the value
      // passed in, not the one handed back.
      line += ArgText(args[i]);
    }
    // The failing call is logged before the throw, and neither actions nor the real object are
    // reached.
    if (const ScriptedFailure* f = PendingFailure()) {
      state_->lines.push_back(line);
      Throw(*f);
    }
    // Every action that applies runs, in the order added, whereas for failures and results the
    // first one counts.
    for (size_t i : pending_) {
      if (auto* action = std::get_if<2>(&state_->rules[i].effect)) (*action)(args);
    }
    Variant result = real_ ? Forward(line, kind, want_result, args, member_name) : Result(kind, want_result, member_name);
    if (result.type() != Variant::Type::Empty) line += " -> " + ValueText(result);
    // Added once the call is done, so calls made by an action meanwhile stand above this line.
    state_->lines.push_back(line);
    return result;
  }

 private:
  const ScriptedFailure* PendingFailure() const {
    for (size_t i : pending_) {
      if (auto* f = std::get_if<0>(&state_->rules[i].effect)) return f;
    }
    return nullptr;
  }

  // Looks at rules without a period alone, and neither counts them nor heeds nth: such a rule
  // refuses the argument name in every lookup.
  bool IsUnknownArgumentName(std::string_view name) const {
    for (const State::Rule& rule : state_->rules) {
      auto* f = std::get_if<0>(&rule.effect);
      if (f && f->kind == ScriptedFailure::Kind::UnknownMember && rule.match.target.find('.') == std::string::npos &&
          AsciiLowerCase(rule.match.target) == AsciiLowerCase(name)) {
        return true;
      }
    }
    return false;
  }

  // Passes the call on to the real object; a failure there is logged like
  // a scripted one.  What the program did not ask for is not shown.
  Variant Forward(const std::string& line, InvokeKind kind, bool want_result, std::span<WireArg> args,
                  const std::string& member) {
    Variant result;
    try {
      // Uses the ids from the last lookup: the first is the member, the others are the named
      // arguments in order.
      result = real_->Invoke(real_ids_[0], kind, want_result, args, std::span(real_ids_).subspan(1));
    } catch (...) {
      state_->lines.push_back(line);
      throw;
    }
    if (kind == InvokeKind::Write || !want_result) return Variant();
    if (result.type() != Variant::Type::Object) return result;
    // Wrapping the returned object keeps the calls made on it in the log as well, under a name
    // from the same numbering.
    auto object = std::make_shared<RecordedObject>(state_, state_->NextName(member), result.AsObject().shared());
    return Variant::Object(AutoHandle(std::move(object), nullptr));
  }

  // The failure's kind picks the error: Exception becomes OleException with the description, and
  // the others become OleSysError with the system message and code.
  [[noreturn]] static void Throw(const ScriptedFailure& f) {
    if (f.kind == ScriptedFailure::Kind::Exception) {
      throw AppError(ErrorKind::OleException, ExceptionText(f.description, f.system_message, f.code));
    }
    throw AppError(ErrorKind::OleSysError, SysErrorText(f.system_message, f.code));
  }

  // Writes and calls without a wanted result give Empty even where a result is scripted. Otherwise
  // a scripted result goes first, then the fixed numbers for "end" and "count", and any other
  // member gives a new recorded object, so that chains of calls go on without set-up.
  Variant Result(InvokeKind kind, bool want_result, const std::string& member) {
    if (kind == InvokeKind::Write || !want_result) return Variant();
    for (size_t i : pending_) {
      if (auto* v = std::get_if<1>(&state_->rules[i].effect)) return *v;
    }
    std::string lower = AsciiLowerCase(member);
    if (lower == "end") return Variant::Int32(1);
    if (lower == "count") return Variant::Int32(2);
    auto object = std::make_shared<RecordedObject>(state_, state_->NextName(member));
    return Variant::Object(AutoHandle(std::move(object), nullptr));
  }

  static std::string ValueText(const Variant& v) {
    switch (v.type()) {
      case Variant::Type::Empty: return "empty";
      case Variant::Type::Bool: return v.AsBool() ? "bool:true" : "bool:false";
      case Variant::Type::Int16: return "i2:" + std::to_string(v.AsInt16());
      case Variant::Type::Int32: return "i4:" + std::to_string(v.AsInt32());
      case Variant::Type::Double: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "r8:%g", v.AsDouble());
        return buf;
      }
      case Variant::Type::String: return "str:" + TranscriptQuote(v.AsString());
      case Variant::Type::Object: {
        // A recorded object shows by its name, such as "Range#1", which ties the line to the one
        // that made it.
        auto* object = dynamic_cast<RecordedObject*>(v.AsObject().get());
        return object ? object->name() : "object";
      }
    }
    return "?";
  }

  // An "&" in the prefix marks an argument passed by reference; number_ref must then point to a
  // number.
  static std::string ArgText(const WireArg& a) {
    switch (a.kind) {
      case ArgKind::String: return "str:" + TranscriptQuote(a.text);
      case ArgKind::StringRef: return "str&:" + TranscriptQuote(a.text);
      case ArgKind::Int32: return "i4:" + std::to_string(a.number);
      case ArgKind::Int32Ref: return "i4&:" + std::to_string(*a.number_ref);
      case ArgKind::Int16: return "i2:" + std::to_string(a.number);
      case ArgKind::Bool: return a.number ? "bool:true" : "bool:false";
      case ArgKind::Value: return ValueText(a.value);
    }
    return "?";
  }

  std::shared_ptr<State> state_;
  std::string name_;
  std::shared_ptr<AutoObject> real_;
  std::vector<int32_t> real_ids_;  // the real object's ids of the names last looked up
  std::vector<size_t> pending_;    // rules that apply to the call being made
};

}  // namespace

RecordingServer::RecordingServer() : state_(std::make_shared<State>()) {}
RecordingServer::~RecordingServer() = default;

// Gives null for a refused ProgID or when the backend has no object; neither case logs a line or
// uses up an App number.
std::shared_ptr<AutoObject> RecordingServer::Create(std::string_view prog_id) {
  if (state_->unknown_prog_ids.count(AsciiLowerCase(prog_id))) return nullptr;
  std::shared_ptr<AutoObject> real;
  if (state_->backend) {
    real = state_->backend(prog_id);
    if (!real) return nullptr;
  }
  auto object = std::make_shared<RecordedObject>(state_, state_->NextName("App"), std::move(real));
  state_->lines.push_back("create " + TranscriptQuote(Utf8ToWide(prog_id)) + " -> " + object->name());
  return object;
}

AutoHandle RecordingServer::CreateHandle(std::string_view prog_id, const TextCodec* codec) {
  std::shared_ptr<AutoObject> object = Create(prog_id);
  // What CLSIDFromProgID gives for a ProgID nobody registered.
  if (!object) throw AppError(ErrorKind::OleSysError, TextFor(UserText::InvalidClassString));
  return AutoHandle(std::move(object), codec);
}

void RecordingServer::FailCreate(std::string_view prog_id) { state_->unknown_prog_ids.insert(AsciiLowerCase(prog_id)); }

// When several failures apply to one call, the one added first is thrown, so add the more
// particular rule before a general one.
void RecordingServer::Fail(CallMatch match, ScriptedFailure failure) {
  state_->rules.push_back({std::move(match), 0, std::move(failure)});
}

// Has no effect on objects that pass their calls on to a real one, since Forward does not look at
// scripted results.
void RecordingServer::SetResult(CallMatch match, Variant result) {
  state_->rules.push_back({std::move(match), 0, std::move(result)});
}

// The action gets the call's own arguments, so it can write through those passed by reference. It
// does not run when a scripted failure applies.
void RecordingServer::OnCall(CallMatch match, std::function<void(std::span<WireArg>)> action) {
  state_->rules.push_back({std::move(match), 0, std::move(action)});
}

void RecordingServer::LogReleases(bool on) { state_->log_releases = on; }

// Asked at creation, so objects made earlier go on without a real object behind them.
void RecordingServer::ForwardTo(Backend backend) { state_->backend = std::move(backend); }

// Refers to the live log, which grows with later calls and is emptied by ClearLog; copy it to keep
// a state.
const std::vector<std::string>& RecordingServer::Lines() const { return state_->lines; }

std::string RecordingServer::Transcript() const {
  std::string out;
  for (const std::string& line : state_->lines) out += line + "\n";
  return out;
}

// Ids, rules and object numbers stay: after App#1 the next application object is still App#2.
void RecordingServer::ClearLog() { state_->lines.clear(); }

ScriptedFailure UnknownMember() { return {ScriptedFailure::Kind::UnknownMember, {}, {}, 0x80020006}; }

ScriptedFailure ExceptionWith(std::u16string description, uint32_t code) {
  return {ScriptedFailure::Kind::Exception, std::move(description), {}, code};
}

ScriptedFailure ExceptionWithoutDescription(uint32_t code, std::string system_message) {
  return {ScriptedFailure::Kind::Exception, {}, std::move(system_message), code};
}

// Differs from ExceptionWithoutDescription in its kind alone, and so ends in OleSysError instead
// of OleException.
ScriptedFailure FailingCode(uint32_t code, std::string system_message) {
  return {ScriptedFailure::Kind::FailingCode, {}, std::move(system_message), code};
}

}  // namespace tabelko
