/*
 * Maps errno values from failed file operations to user texts, grouping codes that mean the same
 * to a user, and builds a failed Status from them.
 */
#include "platform/errno_text.h"

#include <cerrno>

#include "platform/error.h"
#include "platform/status.h"
#include "platform/texts.h"

namespace tabelko {

std::string ErrnoReason(int err) {
  switch (err) {
    case ENOENT: return TextFor(UserText::FileNotFound);
    case ENOTDIR: return TextFor(UserText::NoSuchFolder);
    case ENAMETOOLONG: return TextFor(UserText::NameTooLong);
    case EINVAL:
    case EILSEQ: return TextFor(UserText::BadFileName);
    case EMFILE:
    case ENFILE: return TextFor(UserText::TooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR: return TextFor(UserText::AccessDenied);
    case EROFS: return TextFor(UserText::ReadOnlyFileSystem);
    case ENOSPC:
    case EFBIG: return TextFor(UserText::DiskFull);
    case EDQUOT: return TextFor(UserText::QuotaExceeded);
    case EIO: return TextFor(UserText::InOutFailed);
    // Another program holds the file.
    case EAGAIN:
    case EBUSY:
    case ETXTBSY: return TextFor(UserText::FileInUse);
    // Codes without a text of their own show their number.
    default: return FormatText(UserText::IoError, err);
  }
}

Status Status::FromErrno(int err) {
  Status status = Failure(ErrnoReason(err));
  // The number is kept beside the text, because several codes share one text.
  status.system_error_ = err;
  return status;
}

// When a file is being created, ENOENT means that a folder on its path is missing, not the file.
std::string CreateErrnoReason(int err) {
  return err == ENOENT ? TextFor(UserText::NoSuchFolder) : ErrnoReason(err);
}

}  // namespace tabelko
