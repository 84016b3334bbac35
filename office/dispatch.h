// What every built-in server object shares: member lookup by name without
// regard to case, argument conversion, and the failures a real server gives.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/automation.h"
#include "platform/error.h"
#include "platform/texts.h"

namespace tabelko::office {

/// A server object whose members are named by a fixed list; a member's id is
/// its index in that list.  Names of named arguments belong to the list too.
class ServerObject : public AutoObject {
 public:
  bool GetIdsOfNames(std::span<const std::string_view> names, std::span<int32_t> ids) override;

 protected:
  explicit ServerObject(std::span<const std::string_view> members) : members_(members) {}

 private:
  std::span<const std::string_view> members_;
};

/// A call the real application would refuse, with its description.
AppError Refusal(std::string description);
/// A refusal described by the text |id| filled with |values|.
template <class... Values>
AppError Refusal(UserText id, const Values&... values) {
  return Refusal(FormatText(id, values...));
}
/// A member used in a way it does not support (not settable, not readable).
AppError NotSupported();
/// Refuses unless |args| holds between |min| and |max| positional values.
void ExpectArgCount(std::span<const WireArg> args, size_t min, size_t max);
/// Refuses a write on a member that can only be read or called, and a read
/// of one that can only be written.
void ExpectRead(InvokeKind kind);
void ExpectWrite(InvokeKind kind);

/// The argument as an integer, converted as automation converts values.
int32_t IntArg(const WireArg& arg);
/// The argument as a number (sizes may have halves).
double NumberArg(const WireArg& arg);
/// The argument as text: strings as they are, numbers in decimal (made in
/// |scratch|, which the result may point into).
std::u16string_view TextArg(const WireArg& arg, std::u16string& scratch);

/// Wraps a new server object as a call's result.
Variant ObjectResult(std::shared_ptr<AutoObject> object);

}  // namespace tabelko::office
