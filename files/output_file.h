// Naming and placing the saved documents: beside the input, after its name,
// never over an existing file, and never half-written under the final name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace tabelko {

/// Where the documents of a run go.  Paths are bytes; '/' delimits (on
/// Windows '\\' too, and the bytes are UTF-8, WTF-8 for names that are no
/// UTF-8).
struct OutputName {
  std::string folder;  ///< "." when the input path has no folder
  std::string base;    ///< the input's file name less its extension
};

/// The folder and base name for |input_path|; "Tabelko" in the current
/// folder when no input is known.
OutputName OutputNameFor(const std::string& input_path);

/// "base.ext" for |n| 1, else "base (n).ext", inside the folder; the base is
/// shortened (FittingBase) where the name would pass |name_max| bytes.
std::string CandidatePath(const OutputName& name, std::string_view ext, int n, size_t name_max = SIZE_MAX);

/// The longest file name |folder|'s file system takes (pathconf
/// _PC_NAME_MAX; on Windows the volume's longest component, in UTF-16
/// units); 255, the usual limit, when it does not say.
size_t NameMax(const std::string& folder);

/// |base| cut at a character boundary of the encoding names are read in (the
/// locale's character set; UTF-8 in the C locale), so that |base| + |suffix| fits in |name_max|
/// bytes (on Windows UTF-16 units); |base| as it is when it fits or when no character of it would.
std::string FittingBase(std::string_view base, std::string_view suffix, size_t name_max);

/// The permission bits of a new file as the user's file-creation mask
/// leaves them: read and write, and run too for a |program|.  Windows keeps
/// no such bits: there, the bits without a mask.
unsigned NewFileMode(bool program = false);

/// The folder for scratch data: $TMPDIR when set, else /tmp; on Windows
/// the user's temporary folder (GetTempPathW).
std::string TempFolder();

/// A file being built for a name it does not have yet.  Where the file
/// system allows, it has no name at all (O_TMPFILE), so not even a killed
/// process leaves it behind; elsewhere it is a hidden ".tabelko-XXXXXX" that
/// the catchable termination signals remove.  Discarded unless published.
/// On Windows every pending file is the hidden kind (FILE_ATTRIBUTE_HIDDEN,
/// an ASCII name), removed on every failure; only a process that is killed
/// leaves it behind, since Windows runs no handler then.  Its descriptor is
/// a CRT one over the Win32 handle.
class PendingFile {
 public:
  /// A new empty file in |folder|.
  static Result<std::unique_ptr<PendingFile>> Create(const std::string& folder);
  /// As Create, but always the hidden, named kind.
  static Result<std::unique_ptr<PendingFile>> CreateHidden(const std::string& folder);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  int fd() const { return fd_; }
  const std::string& folder() const { return folder_; }
  /// A path that opens this very file, for libraries that want a path.
  const std::string& path() const { return path_; }
  bool unnamed() const { return !hidden_; }

  /// Gives the finished file the first free name "base.ext", "base (2).ext",
  /// ... in its folder (shortened to the file system's limit), never
  /// replacing a file: the final path.  The file stays pending after a
  /// failure.
  Result<std::string> Publish(const std::string& base, std::string_view ext);

  /// Gives the finished file the name |path| in its folder by one atomic
  /// rename over whatever is there: an older file of that name goes, its
  /// other hard links keep their content.  The file stays pending after a
  /// failure, and nothing of it is left under another name.
  Status Replace(const std::string& path);

 private:
  PendingFile(int fd, std::string folder, std::string path, bool hidden);
  Status TakeName(const std::string& candidate);

  int fd_;
  std::string folder_;
  std::string path_;
  bool hidden_;
  int cleanup_slot_ = -1;  ///< watching the hidden kind's name
  bool published_ = false;
};

/// Puts |bytes| at |path| whole: built aside in the same folder and renamed
/// over |path| once complete, so |path| holds the old bytes or the new ones,
/// never a part, and a link there is replaced, never written through.  The
/// new file gets the permission bits |mode| (none on Windows).
Status ReplaceFileWhole(const std::string& path, std::string_view bytes, unsigned mode);

/// Copies the whole of |from| over |to| from their starts.
Status CopyContents(int from, int to);

/// An unnamed scratch file in |folder| for a library to stream through; the
/// caller closes it.  On Windows a hidden file that the system deletes when
/// it is closed, however the process ends (FILE_FLAG_DELETE_ON_CLOSE).
Result<FILE*> OpenScratchFile(const std::string& folder);

}  // namespace tabelko
