// The seam between the portable core and the operating system, one small
// interface for each concern (files, process, dialogs, shell, automation,
// and the code pages of codepage.h); a platform implements the concerns it
// has.  One implementation per platform (hosts/posix, hosts/win32) and an
// in-memory fake for tests (fake/).  Paths are in the file system's
// encoding, the platform's own TextCodec: UTF-8 on Windows (UTF-16 at every
// system call), the locale's bytes on POSIX.  An input's contents are in a code page of their
// own, decided from their bytes; texts shown to the user are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation.h"
#include "platform/codepage.h"
#include "platform/error.h"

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

/// A file being written for a path that it takes only when whole.  It is
/// built aside; Close() writes out what is buffered and publishes it by one
/// atomic replace of whatever that path names (the file's other hard links
/// keep their content).  Destroyed without Close(), or after a failed
/// Close(), it is discarded and the path is left as it was.  Failures throw
/// AppError (FileError).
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
  /// The path the file takes: the one asked for, or one with a shorter base
  /// name where the platform's file system would refuse that name as too long.
  virtual const std::string& path() const = 0;
};

/// What a file made by Platform::CreateOutput is for.
enum class OutputKind {
  Page,   ///< the page: the one a platform may put elsewhere, or drop alone, and shows
  Other,  ///< any other file a target writes: published where asked or not at all
};

/// An entry that a path names.
struct FoundEntry {
  std::string name;  ///< the stored name (the system's field holds at most 260 characters)
  bool is_directory = false;
};

/// The data lines of a block with more fields than its header line.
struct WiderLines {
  int64_t first_line = 0;  ///< the input line of the first of them
  int64_t lines = 0;       ///< how many
  size_t header_fields = 0;
};

/// One of the program's entries in a file manager's menu.
struct MenuEntry {
  std::string file_manager;  ///< the file manager's name, as its users know it
  std::string path;          ///< the file that holds the entry
};

/// What adding or taking out one entry came to.
struct MenuChange {
  MenuEntry entry;
  std::string failure;  ///< why it could not be done (UTF-8); empty when done
};

/// The menus through which file managers hand the chosen file to the
/// program, as Explorer's Send To does.  An entry that is not the program's
/// own is never touched.
class SendToMenus {
 public:
  virtual ~SendToMenus() = default;
  /// False when no menu has a place (no home folder).
  virtual bool HavePlace() = 0;
  /// The program's own entries present now.  One whose program has gone
  /// counts as absent, so registering again replaces it.
  virtual std::vector<MenuEntry> Present() = 0;
  /// Adds an entry that starts |program| to every menu without a working
  /// one: a change for each entry added or that could not be.
  virtual std::vector<MenuChange> AddAll(const std::string& program) = 0;
  /// Takes every one of the program's own entries out: a change for each.
  virtual std::vector<MenuChange> RemoveAll() = 0;
};

/// The fields of a shortcut that the program sets.
struct ShellLinkFields {
  std::string link_path;  ///< where the shortcut is saved
  std::string target;
  std::string arguments;
  std::string description;
  std::string working_directory;
};

/// Shortcut files in the shell's folders, as Windows keeps them: the Send
/// To entry is one beside the desktop folder.  POSIX has none.
class ShellLinks {
 public:
  virtual ~ShellLinks() = default;
  /// The desktop folder as the shell gives it, before long-name conversion;
  /// empty when there is none.
  virtual std::string DesktopFolderPath() = 0;
  /// Saves a shortcut with its fields as given (CreateShellLink fills in the
  /// working folder); true when it was saved.  Throws AppError when the
  /// link object cannot be created.
  virtual bool SaveShellLink(const ShellLinkFields& link) = 0;
  /// True when the file (a shortcut) was deleted.
  virtual bool RemoveFile(const std::string& path) = 0;
};

/// Files: the input, the outputs, and how paths are spelled.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// The bytes that delimit path components, the separator first: "\\:" on
  /// Windows, "/" on POSIX.
  virtual std::string_view PathDelimiters() const = 0;
  /// True where a lone LF ends a line of a text file as CR and CR LF do
  /// (POSIX); false where LF alone is an ordinary byte (Windows).
  virtual bool LoneLineFeedEndsLine() const = 0;
  /// The entry |path| names, its last component as the file system stores
  /// it.  Windows searches the folder (FindFirstFileW over all attributes),
  /// which gives the long form of a short name and the stored letter case,
  /// and in which wildcards match other names; on POSIX a name is a name.
  virtual std::optional<FoundEntry> FindFirst(const std::string& path) = 0;
  /// True when |path| itself names an entry that is no folder: a wildcard
  /// in it matches nothing but itself.
  virtual bool NamesFile(const std::string& path) {
    auto entry = FindFirst(path);
    return entry && !entry->is_directory;
  }
  /// Opens for reading; others may read but not write the file meanwhile.
  /// Where the platform can tell, it refuses at once a file that is no
  /// regular file, and a file that another run of the program is converting.
  virtual std::unique_ptr<ReadableFile> OpenInput(const std::string& path) = 0;
  /// Starts the |kind| of file that will replace |path| when it is closed
  /// (see WritableFile); |path| is not touched before then.  Fails with a
  /// sharing violation (32) when |path| is open elsewhere in a conflicting
  /// way, this process's input included.
  virtual std::unique_ptr<WritableFile> CreateOutput(const std::string& path, OutputKind kind) = 0;
};

/// The run's process: its arguments, its program, and what it is told.
class Process {
 public:
  virtual ~Process() = default;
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
  /// Told when the run ends on the general error path, before Shutdown:
  /// whatever is saved after that holds the run only as far as it got.
  virtual void SetRunFailed() {}
  /// Called once after the automation handles are released.  False when
  /// something still failed then (the process exits with status 1).
  virtual bool Shutdown() = 0;
};

/// Messages and questions for the user.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  /// The simple message box, titled with the application title.
  virtual void ShowMessage(std::string_view text) = 0;
  /// The simple message |text| about the file |path| (as the user gave
  /// it): a platform may name the file with it; Windows shows |text| alone.
  virtual void ShowMessageAbout(const std::string& /*path*/, std::string_view text) { ShowMessage(text); }
  /// The general error path's box: titled UserText::ErrorBoxTitle, stop icon.
  virtual void ShowErrorBox(std::string_view text) = 0;
  /// The general error path's report of |error|.  |box_text| is the box's
  /// text (GeneralErrorText), which Windows shows; a platform may instead
  /// show the failure's message with the file and line it is about.
  virtual void ShowGeneralError(const AppError& /*error*/, std::string_view box_text) { ShowErrorBox(box_text); }
  /// Told at the end of a data block whose data lines had more fields than
  /// its header line (|path| is the input).  A platform may warn; Windows
  /// says nothing.
  virtual void NoteMoreFieldsThanHeader(const std::string& /*path*/, const WiderLines& /*lines*/) {}
  /// The confirmation dialog (UserText::ConfirmTitle); true only for Yes.
  virtual bool Confirm(std::string_view text) = 0;
};

/// The desktop shell: the viewer of a document, and the place of the Send
/// To entry, which each platform has in one form of its own.
class Shell {
 public:
  virtual ~Shell() = default;
  /// Hands |path| to the viewer associated with it; the outcome is ignored.
  virtual void OpenDocument(const std::string& path) = 0;
  /// The shortcut in the SendTo folder beside the desktop (Windows);
  /// nullptr where the platform keeps no shortcuts.
  virtual ShellLinks* Shortcuts() { return nullptr; }
  /// The file managers' menus that stand for Send To (POSIX); nullptr where
  /// the platform has none.
  virtual SendToMenus* FileManagerMenus() { return nullptr; }
  /// What the Send To setup changed, one line for each entry (UTF-8), once
  /// the setup is over.  POSIX prints them when standard output is a
  /// terminal and lists them in one message where messages are dialogs;
  /// Windows says nothing, as before.
  virtual void ReportChanges(const std::vector<std::string>& /*lines*/) {}
};

/// The automation servers that fill the documents.
class Automation {
 public:
  virtual ~Automation() = default;
  /// The object of |prog_id|.  Throws AppError when it cannot be created.
  virtual AutoHandle CreateAutomationObject(std::string_view prog_id) = 0;
};

/// The seam as a whole, one concern for each base.  Its own code page
/// (AnsiCodePage(), ToWide, FromWide) is the file system's: paths, and the
/// program's own file name.  On Windows it is UTF-8 (WTF-8 for the rare
/// name with a lone surrogate), so every name Windows stores reaches the
/// core, and no byte of a longer character is taken for a delimiter; the
/// ANSI code page is LegacyInputCodec().
class Platform : public TextCodec,
                 public FileSystem,
                 public Process,
                 public Dialogs,
                 public Shell,
                 public Automation {
 public:
  /// The code page of an input that is not plainly UTF-8: the ANSI code page
  /// on Windows; on POSIX the locale's character set when it is a legacy
  /// one, else code page 932.
  virtual const TextCodec& LegacyInputCodec() const { return *this; }
};

}  // namespace tabelko
