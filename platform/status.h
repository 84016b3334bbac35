// How every layer below the core reports failure.  The core throws AppError
// (error.h) on its general error path; below it, and inside office/ in every
// step that is not an automation call, a step returns a Status, or a Result
// that holds its value, and throws nothing of its own.  The reason is text
// for the user.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/texts.h"

namespace tabelko {

/// Done, or failed for a reason the user can read.
class [[nodiscard]] Status {
 public:
  /// Done.
  Status() = default;
  /// Failed for |reason|.
  static Status Failure(std::string reason) {
    Status status;
    status.failed_ = true;
    status.reason_ = std::move(reason);
    return status;
  }
  /// Failed with the user's text for errno |err| (POSIX systems).
  static Status FromErrno(int err);

  bool ok() const { return !failed_; }
  /// Empty when done.
  const std::string& reason() const { return reason_; }
  /// The errno a failure came from, 0 for any other: for a caller that
  /// reports file failures in its own words.
  int system_error() const { return system_error_; }

 private:
  bool failed_ = false;
  std::string reason_;
  int system_error_ = 0;
};

/// A value, or the failure that left none.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  /// Holds |failure|.  A success has no value to give: built from one, the
  /// result is still a failure, an I/O failure, never a value it lacks.
  Result(Status failure)
      : status_(failure.ok() ? Status::Failure(TextFor(UserText::InOutFailed)) : std::move(failure)) {}

  bool ok() const { return value_.has_value(); }
  /// The value; only when ok().
  T& value() { return *value_; }
  T* operator->() { return &*value_; }
  /// Done when ok(), else the failure.
  const Status& status() const { return status_; }
  const std::string& reason() const { return status_.reason(); }
  int system_error() const { return status_.system_error(); }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace tabelko
