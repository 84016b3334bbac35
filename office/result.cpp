#include "office/result.h"

#include <cstring>

namespace tabelko::office {

Status Status::FromErrno(int err) {
  Status status = Failure(ErrnoText(err));
  status.system_error_ = err;
  return status;
}

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace tabelko::office
