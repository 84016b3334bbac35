#include "office/result.h"

#include <cstring>

namespace tabelko::office {

Status Status::FromErrno(int err) { return Failure(ErrnoText(err)); }

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace tabelko::office
