/*
 * Turns error kinds and system codes into the texts shown to the user. FileError wraps the text
 * for a code in an AppError of kind InOut, and GeneralErrorText later builds the box text for such
 * an error from its kind and message. The wording comes from the text table through TextFor and
 * FormatText.
 */
#include "platform/error.h"

#include <cstdio>

#include "platform/texts.h"

namespace tabelko {

const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::InOut: return TextFor(UserText::KindInOut);
    case ErrorKind::NoObject: return TextFor(UserText::KindNoObject);
    case ErrorKind::UnknownMember: return TextFor(UserText::KindUnknownMember);
    case ErrorKind::OleException: return TextFor(UserText::KindOleException);
    case ErrorKind::OleSysError: return TextFor(UserText::KindOleSysError);
    case ErrorKind::OutOfMemory: return TextFor(UserText::KindOutOfMemory);
  }
  return TextFor(UserText::KindOther);
}

std::string FileFailureText(uint32_t code) {
  switch (code) {
    case code::kFileNotFound: return TextFor(UserText::FileNotFound);
    case code::kPathNotFound: return TextFor(UserText::BadFileName);
    case code::kTooManyOpenFiles: return TextFor(UserText::TooManyOpenFiles);
    case code::kAccessDenied: return TextFor(UserText::AccessDenied);
    case code::kHandleDiskFull:
    case code::kDiskFull: return TextFor(UserText::DiskFull);
    // A sharing violation (32) has no case of its own, so it gets the I/O text formatted with 32.
    default: return FormatText(UserText::IoError, code);
  }
}

AppError FileError(uint32_t code) { return AppError(ErrorKind::InOut, FileFailureText(code)); }

namespace {

// The box names a location of the failure; ours is the kind's own, so that
// reports of the same failure read the same.
uint32_t FailureLocation(ErrorKind kind) {
  // NoObject has the value 1, so it gives 0x00401100, printed as 00401100; reordering ErrorKind
  // changes these numbers.
  return 0x00401000u + 0x100u * static_cast<uint32_t>(kind);
}

}  // namespace

std::string GeneralErrorText(const AppError& error, const std::string& module) {
  char location[16];
  std::snprintf(location, sizeof location, "%08X", FailureLocation(error.kind()));
  const std::string& message = error.message();
  std::string text = FormatText(UserText::ErrorBoxText, ErrorKindName(error.kind()), module, location, message);
  // A message that already ends in a period gets no second one, and an empty message gets none.
  if (!message.empty() && message.back() != '.') text += '.';
  return text;
}

}  // namespace tabelko
