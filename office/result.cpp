/*
 * Turns an errno into a failed Status that carries both the reason text and the number.
 */
#include "office/result.h"

#include "platform/errno_text.h"

namespace tabelko::office {

Status Status::FromErrno(int err) {
  Status status = Failure(ErrnoText(err));
  status.system_error_ = err;
  return status;
}

std::string ErrnoText(int err) { return ErrnoReason(err); }

}  // namespace tabelko::office
