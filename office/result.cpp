#include "office/result.h"

#include "platform/errno_text.h"

namespace tabelko::office {

Status Status::FromErrno(int err) { return Failure(ErrnoText(err)); }

std::string ErrnoText(int err) { return ErrnoReason(err); }

}  // namespace tabelko::office
