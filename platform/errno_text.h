// The user's text for a system error number (errno) of a POSIX system.
// Built on POSIX systems only: Windows names its file failures by its own
// error codes (error.h).
#pragma once

#include <string>

namespace tabelko {

/// The reason a file operation failed with |err|: the table's text for the
/// common reasons (no space, quota, access denied, read-only file system,
/// name too long, I/O error, ...), else the I/O error text with |err|.
std::string ErrnoReason(int err);

/// As ErrnoReason, for a file being created in a folder: a missing path
/// (ENOENT) is a folder that is not there.
std::string CreateErrnoReason(int err);

}  // namespace tabelko
