// Naming and placing the saved documents: beside the input, after its name,
// never over an existing file, and never half-written under the final name.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tabelko::office {

/// Where the documents of a run go.  Paths are bytes; '/' delimits.
struct OutputName {
  std::string folder;  ///< "." when the input path has no folder
  std::string base;    ///< the input's file name less its extension
};

/// The folder and base name for |input_path|; "Tabelko" in the current
/// folder when no input is known.
OutputName OutputNameFor(const std::string& input_path);

/// "base.ext" for |n| 1, else "base (n).ext", inside the folder.
std::string CandidatePath(const OutputName& name, std::string_view ext, int n);

/// The folder for scratch data: $TMPDIR when set, else /tmp.
std::string TempFolder();

/// A file being built for a name it does not have yet.  Where the file
/// system allows, it has no name at all (O_TMPFILE), so not even a killed
/// process leaves it behind; elsewhere it is a hidden ".tabelko-XXXXXX" that
/// the catchable termination signals remove.  Discarded unless published.
class PendingFile {
 public:
  /// A new empty file in |folder|; nullptr with |err| (an errno) on failure.
  static std::unique_ptr<PendingFile> Create(const std::string& folder, int& err);
  /// As Create, but always the hidden, named kind.
  static std::unique_ptr<PendingFile> CreateHidden(const std::string& folder, int& err);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  int fd() const { return fd_; }
  const std::string& folder() const { return folder_; }
  /// A path that opens this very file, for libraries that want a path.
  const std::string& path() const { return path_; }
  bool unnamed() const { return !hidden_; }

  /// Gives the finished file the first free name "base.ext", "base (2).ext",
  /// ... in its folder, never replacing a file.  The final path, or empty
  /// with |err| set; the file stays pending after a failure.
  std::string Publish(const std::string& base, std::string_view ext, int& err);

 private:
  PendingFile(int fd, std::string folder, std::string path, bool hidden);
  int TakeName(const std::string& candidate);

  int fd_;
  std::string folder_;
  std::string path_;
  bool hidden_;
  int cleanup_slot_ = -1;  ///< watching the hidden kind's name
  bool published_ = false;
};

/// Copies the whole of |from| over |to| from their starts; 0 or an errno.
int CopyContents(int from, int to);

/// An unnamed scratch file in |folder| for a library to stream through;
/// nullptr with errno set on failure.
FILE* OpenScratchFile(const std::string& folder);

/// The user's text for errno |err|.
std::string ErrnoText(int err);

}  // namespace tabelko::office
