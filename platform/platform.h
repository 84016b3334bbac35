// The seam between the portable core and the operating system.  One
// implementation per platform (posix/, win32/) and an in-memory fake for
// tests (fake/).  Paths are bytes in the file system's code page, that of
// AnsiCodePage(); an input's contents are in a code page of their own,
// decided from their bytes; texts shown to the user are UTF-8.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation.h"
#include "platform/codepage.h"

namespace tabelko {

/// A file open for reading.  Failures throw AppError (FileError).
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  /// Reads up to |size| bytes into |buffer|; 0 at the end of the file.
  virtual size_t Read(char* buffer, size_t size) = 0;
  /// Goes back to the first byte, so the file can be read again.
  virtual void Rewind() = 0;
  virtual void Close() = 0;
};

/// A file open for writing.  Output may be buffered: a failure surfaces at
/// the latest in Close().  Failures throw AppError (FileError).
class WritableFile {
 public:
  /// The most room a caller may ask for at once.
  static constexpr size_t kMostRoom = 16 << 10;

  virtual ~WritableFile() = default;
  virtual void Write(std::string_view bytes) = 0;
  /// Room for the next bytes of output, to be filled in place and handed
  /// over with Commit(): at least |least| bytes (at most kMostRoom), usually
  /// the free part of the file's buffer.  Valid until the next call.
  virtual std::span<char> Room(size_t least) = 0;
  /// Takes the first |used| bytes of the last Room() as written.
  virtual void Commit(size_t used) = 0;
  virtual void Close() = 0;
};

/// An entry found by a directory search.
struct FoundEntry {
  std::string name;  ///< the stored name, at most 260 bytes
  bool is_directory = false;
};

/// The four fields of a shortcut that the program sets.
struct ShellLinkFields {
  std::string link_path;
  std::string target;
  std::string arguments;
  std::string description;
  std::string working_directory;
};

/// The platform's own code page (AnsiCodePage(), ToWide, FromWide) is the
/// file system's: paths, and the program's own file name.
class Platform : public TextCodec {
 public:
  /// The bytes that delimit path components, the separator first: "\\:" on
  /// Windows, "/" on POSIX.
  virtual std::string_view PathDelimiters() const = 0;

  // Text files.
  /// True where a lone LF ends a line of a text file as CR and CR LF do
  /// (POSIX); false where LF alone is an ordinary byte (Windows).
  virtual bool LoneLineFeedEndsLine() const = 0;
  /// The code page of an input that is not plainly UTF-8: the ANSI code page
  /// on Windows; on POSIX the locale's character set when it is a legacy
  /// one, else code page 932.
  virtual const TextCodec& LegacyInputCodec() const { return *this; }

  // Process.
  /// The arguments after the program itself, split by the platform's rule.
  virtual std::vector<std::string> Arguments() = 0;
  /// The full path of the program's executable.
  virtual std::string ModuleFileName() = 0;
  /// Tells the platform the run's input path (long form) once it is known.
  virtual void SetInputPath(const std::string& input_path) = 0;
  /// Told once in a file run, when the first section's settings are known:
  /// whether that section shows its application while it fills
  /// (DATA_SHOW).  A platform may show the run's progress then.
  virtual void SetFirstSectionShown(bool /*shown*/) {}
  /// Called once after the automation handles are released.  False when
  /// something still failed then (the process exits with status 1).
  virtual bool Shutdown() = 0;

  // File system.
  /// FindFirstFile over all attributes: the first entry matching |path|.
  virtual std::optional<FoundEntry> FindFirst(const std::string& path) = 0;
  /// Opens for reading; others may read but not write the file meanwhile.
  virtual std::unique_ptr<ReadableFile> OpenInput(const std::string& path) = 0;
  /// Creates or empties |path| for writing; others may read it meanwhile.
  /// Fails with a sharing violation (32) when |path| is open elsewhere in a
  /// conflicting way, this process's input included, before anything is
  /// emptied.
  virtual std::unique_ptr<WritableFile> CreateOutput(const std::string& path) = 0;
  /// True when the file was deleted.
  virtual bool RemoveFile(const std::string& path) = 0;

  // User interface.
  /// The simple message box, titled with the application title.
  virtual void ShowMessage(std::string_view text) = 0;
  /// The general error path's box: titled UserText::ErrorBoxTitle, stop icon.
  virtual void ShowErrorBox(std::string_view text) = 0;
  /// The confirmation dialog (UserText::ConfirmTitle); true only for Yes.
  virtual bool Confirm(std::string_view text) = 0;

  // Shell.
  /// Hands |path| to the viewer associated with it; the outcome is ignored.
  virtual void OpenDocument(const std::string& path) = 0;
  /// The desktop folder as the shell gives it, before long-name conversion;
  /// empty when there is none.
  virtual std::string DesktopFolderPath() = 0;
  /// Saves a shortcut with its fields as given (CreateShellLink fills in the
  /// working folder); true when the save failed.  Throws AppError when the
  /// link object cannot be created.
  virtual bool SaveShellLink(const ShellLinkFields& link) = 0;
  /// The Send To shortcut's path where the platform keeps it apart from the
  /// desktop folder (POSIX: the file manager's scripts menu), empty when no
  /// such path can be formed; std::nullopt where it lies in the SendTo
  /// folder beside the desktop folder, as on Windows.
  virtual std::optional<std::string> SendToLinkPlace() { return std::nullopt; }

  // Automation.
  /// The object of |prog_id|.  Throws AppError when it cannot be created.
  virtual AutoHandle CreateAutomationObject(std::string_view prog_id) = 0;
};

}  // namespace tabelko
