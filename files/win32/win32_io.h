// What the Windows form of the file layer shares: wide paths, failures in
// Windows' error codes, and CRT descriptors over Win32 handles.  Windows only.
//
// The layer's files are CRT descriptors (_open_osfhandle), as the portable
// headers hand out descriptors: the callers' reads and writes through them
// keep working, and every system call here goes to the handle behind.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/status.h"

namespace tabelko::win32_files {

/// |path| (UTF-8; WTF-8 for names that are no UTF-8) as the wide calls take
/// it: '\' between names, a run of separators as one (a leading "\\" stays).
std::wstring WidePath(std::string_view path);

/// |wide| as the layer holds paths.
std::string PathFromWide(std::wstring_view wide);

/// Failed with the user's text for Windows error |code|, which stays the
/// thread's last error for callers that pass the code on.
Status FailedWith(DWORD code);
/// Failed with the user's text for the calling thread's last error.
Status LastFailure();

/// The handle behind descriptor |fd|; INVALID_HANDLE_VALUE for none.
HANDLE HandleOf(int fd);

/// A descriptor that owns |handle| from now on (binary, read and write);
/// -1 when no descriptor is free, and the handle is closed then.
int DescriptorFor(HANDLE handle);

/// Creates a new file under a hidden name ".tabelko-XXXXXX" in |folder|,
/// never over an existing one, with |flags| beside FILE_ATTRIBUTE_HIDDEN.
/// The name is ASCII: libraries that open files by narrow name reach it
/// from inside the folder.  Sets |path|; INVALID_HANDLE_VALUE with the last
/// error set on failure.
HANDLE CreateHiddenFile(const std::string& folder, DWORD flags, std::string& path);


}  // namespace tabelko::win32_files
