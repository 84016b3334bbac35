#include "platform/error.h"

#include <cstdio>

namespace tabelko {

const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::InOut: return "EInOutError";
    case ErrorKind::NoObject: return "EVariantError";
    case ErrorKind::UnknownMember: return "EOleError";
    case ErrorKind::OleException: return "EOleException";
    case ErrorKind::OleSysError: return "EOleSysError";
    case ErrorKind::OutOfMemory: return "EOutOfMemory";
  }
  return "Exception";
}

std::string FileFailureText(uint32_t code) {
  switch (code) {
    case code::kFileNotFound: return "ファイルが見つかりません";
    case code::kPathNotFound: return "不正なファイル名です";
    case code::kTooManyOpenFiles: return "オープンしたファイルが多すぎます";
    case code::kAccessDenied: return "ファイルへのアクセスが拒否されました";
    case code::kHandleDiskFull:
    case code::kDiskFull: return "ディスクがいっぱいです";
    default: return "I/O エラー (" + std::to_string(code) + ")";
  }
}

AppError FileError(uint32_t code) { return AppError(ErrorKind::InOut, FileFailureText(code)); }

namespace {

// The box names a location of the failure; ours is the kind's own, so that
// reports of the same failure read the same.
uint32_t FailureLocation(ErrorKind kind) {
  return 0x00401000u + 0x100u * static_cast<uint32_t>(kind);
}

}  // namespace

std::string GeneralErrorText(const AppError& error, const std::string& module) {
  char location[16];
  std::snprintf(location, sizeof location, "%08X", FailureLocation(error.kind()));
  const std::string& message = error.message();
  std::string text = std::string(ErrorKindName(error.kind())) + "がモジュール " + module + " の " +
                     location + " で発生しました。\n" + message;
  if (!message.empty() && message.back() != '.') text += '.';
  return text;
}

}  // namespace tabelko
