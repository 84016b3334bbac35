// An in-memory automation server for tests.  Every object it hands out logs
// each call in the transcript line format of docs/TRANSCRIPTS.md; a test can
// script results, failures and changes to by-reference arguments.  It can
// also stand in front of a real server, logging every call it passes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation.h"

namespace tabelko {

/// Which calls a scripted rule applies to.
struct CallMatch {
  /// "<Member>", any object's member of that name, or "<object>.<Member>"
  /// (e.g. "App#1.Visible"); names match without regard to letter case.
  std::string target;
  /// 0 for every matching call, else only the n-th one (1-based) of the
  /// calls that match |target| from the moment the rule is set.
  int nth = 0;
};

/// A failure the server can be told to produce.
struct ScriptedFailure {
  enum class Kind {
    UnknownMember,  ///< the name lookup fails
    Exception,      ///< the call is rejected with error information
    FailingCode,    ///< the call returns a failing result code
  };
  Kind kind = Kind::Exception;
  std::u16string description;  ///< Exception: the server's description
  std::string system_message;  ///< the system's text for |code|, if any
  uint32_t code = 0x80020009;  ///< DISP_E_EXCEPTION unless a test says otherwise
};

class RecordingServer {
 public:
  RecordingServer();
  ~RecordingServer();
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  /// A new application object for |prog_id| ("create" line), or nullptr
  /// when the ProgID was made unknown by FailCreate.
  std::shared_ptr<AutoObject> Create(std::string_view prog_id);
  /// Create() in a handle, as a platform hands it out; throws AppError (the
  /// class-string failure) for an unknown ProgID.
  AutoHandle CreateHandle(std::string_view prog_id, const TextCodec* codec);

  /// Makes |prog_id| unknown (without regard to case).
  void FailCreate(std::string_view prog_id);
  /// The calls that |match| selects fail as |failure| says.
  void Fail(CallMatch match, ScriptedFailure failure);
  /// The calls that |match| selects return |result| (i4 or str) instead of
  /// the default.
  void SetResult(CallMatch match, Variant result);
  /// Runs |action| on the call's arguments after the call is logged and
  /// before it returns, so a test can change by-reference arguments.
  void OnCall(CallMatch match, std::function<void(std::span<WireArg>)> action);
  /// Also logs "release <object>" when the program lets go of an object.
  void LogReleases(bool on);
  /// From now on Create asks |backend| for the application and passes every
  /// call on to the real object, with that object's results and failures
  /// (a scripted failure still comes first); a ProgID the backend gives no
  /// object for is unknown.
  using Backend = std::function<std::shared_ptr<AutoObject>(std::string_view prog_id)>;
  void ForwardTo(Backend backend);

  /// The lines logged so far, in order.
  const std::vector<std::string>& Lines() const;
  /// The lines logged so far, each ended by "\n".
  std::string Transcript() const;
  void ClearLog();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

/// Convenience constructors of scripted failures.
ScriptedFailure UnknownMember();
ScriptedFailure ExceptionWith(std::u16string description, uint32_t code = 0x80020009);
ScriptedFailure ExceptionWithoutDescription(uint32_t code, std::string system_message = {});
ScriptedFailure FailingCode(uint32_t code, std::string system_message = {});

}  // namespace tabelko
