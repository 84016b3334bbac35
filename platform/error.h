// Failures that end a run, and their texts.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tabelko {

/// The kinds of failure that reach the general error path.
enum class ErrorKind {
  InOut,          ///< a file could not be opened, read, written or closed
  NoObject,       ///< an automation call on an empty handle
  UnknownMember,  ///< the object does not know a member or named argument
  OleException,   ///< the object rejected the call with error information
  OleSysError,    ///< any other failing result code
  OutOfMemory,    ///< memory ran out
};

/// The kind's name as the error box shows it.
const char* ErrorKindName(ErrorKind kind);

/// A failure that ends the run.  |message| is UTF-8 text for the user.
class AppError : public std::runtime_error {
 public:
  AppError(ErrorKind kind, std::string message)
      : std::runtime_error(message), kind_(kind), message_(std::move(message)) {}
  ErrorKind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  ErrorKind kind_;
  std::string message_;
};

/// System error codes of file failures, in Windows numbering on every platform.
namespace code {
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kTooManyOpenFiles = 4;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kSharingViolation = 32;
constexpr uint32_t kHandleDiskFull = 39;
constexpr uint32_t kDiskFull = 112;
}  // namespace code

/// What the user reads when memory ran out.

/// The user's text for a file failure with system error |code|.
std::string FileFailureText(uint32_t code);

/// A file failure with system error |code| (Windows numbering).
AppError FileError(uint32_t code);

/// The text of the general error path's box for |error|, raised in |module|
/// (the program's file name without its folder, UTF-8).
std::string GeneralErrorText(const AppError& error, const std::string& module);

}  // namespace tabelko
