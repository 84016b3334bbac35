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

  /// The file the failure is about (bytes of the file system's code page),
  /// empty when none is known yet; |line| is the input's line, 0 for none.
  const std::string& path() const { return path_; }
  int64_t line() const { return line_; }
  void SetPlace(std::string path, int64_t line = 0) {
    path_ = std::move(path);
    line_ = line;
  }

 private:
  ErrorKind kind_;
  std::string message_;
  std::string path_;
  int64_t line_ = 0;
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

/// The user's text for a file failure with system error |code|.
std::string FileFailureText(uint32_t code);

/// A file failure with system error |code| (Windows numbering).
AppError FileError(uint32_t code);

/// The text of the general error path's box for |error|, raised in |module|
/// (the program's file name without its folder, UTF-8).
std::string GeneralErrorText(const AppError& error, const std::string& module);

}  // namespace tabelko
