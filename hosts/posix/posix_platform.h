// The platform on Linux and other POSIX systems.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hosts/posix/command_options.h"
#include "hosts/posix/file_manager_menus.h"
#include "office/office.h"
#include "platform/platform.h"
#include "hosts/posix/progress.h"
#include "hosts/posix/session.h"

namespace tabelko {

class PosixCodec;

/// Also the host of the built-in office servers: their messages and the
/// documents they hand to the user go the platform's ways.
///
/// Messages go where session.h says: to standard error as "tabelko: PATH:
/// text" (PATH:LINE for a line of the input), or to a dialog whose text
/// starts with the file's name.
class PosixPlatform : public Platform, public OfficeHost {
 public:
  /// The command line is read as command_options.h says: Arguments() are
  /// its files.
  PosixPlatform(int argc, char** argv);
  ~PosixPlatform() override;

  std::string_view PathDelimiters() const override { return "/"; }
  bool LoneLineFeedEndsLine() const override { return true; }
  const TextCodec& LegacyInputCodec() const override;
  const CodePage& AnsiCodePage() const override;
  std::u16string ToWide(std::string_view ansi) const override;
  std::string FromWide(std::u16string_view wide) const override;

  std::vector<std::string> Arguments() override { return args_; }
  const CommandLine& Options() const { return options_; }
  /// The next run converts |path|, the |index|-th (from 1) of |count| files
  /// given: a run of its own (its lock, outputs, messages and list of files
  /// written), under the one progress display of the whole selection.
  void BeginFile(const std::string& path, size_t index, size_t count);
  /// After the last file of a selection, however its run ended: the progress goes.
  void EndSelection();
  std::string ModuleFileName() override;
  void SetInputPath(const std::string& input_path) override;
  /// The progress window opens only for a first section that shows its application.
  void SetFirstSectionShown(bool shown) override;
  /// What the office servers save from now on is called incomplete.
  void SetRunFailed() override;
  /// After the saves: the progress taken away and, when standard output is
  /// a terminal, one line for every file the run wrote (control characters
  /// of their names escaped).
  bool Shutdown() override;
  /// The files written, one line each: those CreateOutput published, then
  /// the workbooks, then the documents.
  std::string WrittenList() const;

  std::optional<FoundEntry> FindFirst(const std::string& path) override;
  /// Progress is counted in the bytes read from the file.
  /// Refused at once: what is no regular file, and an input that another
  /// run holds (flock on the file, so any name of it counts).  The lock is
  /// held until Shutdown has saved the run's files.  An input that changes
  /// while it is read fails at its end, and no page takes its name after.
  std::unique_ptr<ReadableFile> OpenInput(const std::string& path) override;
  /// Any kind: built aside (O_TMPFILE, else a hidden name) and renamed over
  /// |path| (or the file of its name in the output folder, --output-dir)
  /// when closed, with the old file's permissions; its base name shortened
  /// where the file system's limit calls for it, with a message saying
  /// where it went; where the folder refuses that but the old file may be
  /// written, written in place.  Each file published joins the list of
  /// files written.  The page alone, where no page may be written in its
  /// folder, goes to the documents folder, with a message; where that
  /// refuses it too, it alone is lost: a message, and Shutdown reports a
  /// failure.  Any other kind that no folder takes fails.
  std::unique_ptr<WritableFile> CreateOutput(const std::string& path, OutputKind kind) override;

  void ShowMessage(std::string_view text) override;
  void ShowMessageAbout(const std::string& path, std::string_view text) override;
  void ShowErrorBox(std::string_view text) override;
  /// The failure's message with its file and line, without the module and
  /// address of the Windows box.
  void ShowGeneralError(const AppError& error, std::string_view box_text) override;
  /// On the terminal or in a dialog (session.h); with neither, the user is
  /// told so and the answer is No (QuestionUnanswered).
  bool Confirm(std::string_view text) override;
  /// A warning on standard error, when started from a terminal; nothing otherwise.
  void NoteMoreFieldsThanHeader(const std::string& path, const WiderLines& lines) override;
  /// True when a question found no terminal and no display to be asked on.
  bool QuestionUnanswered() const { return question_unanswered_; }
  void ShowSaving(const std::string& name, int percent) override;

  /// Started from a terminal, only when asked to (--open).
  void OpenDocument(const std::string& path) override;
  /// The user's documents folder (XDG_DOCUMENTS_DIR), else the home folder.
  std::string DocumentsFolder() override;
  /// GNOME Files, Nemo, Caja, Dolphin and Thunar.
  SendToMenus* FileManagerMenus() override { return &menus_; }
  /// On standard output, when that is a terminal.
  void ReportChanges(const std::vector<std::string>& lines) override;
  std::string PathToUtf8(const std::string& path) const override { return ToUtf8(path); }
  AutoHandle CreateAutomationObject(std::string_view prog_id) override;

  /// A UTF-8 text in the locale's character set, for the terminal.
  std::string LocaleText(std::string_view utf8) const;
  bool LocaleIsUtf8() const;

  /// Files open as input, by device and inode: the page may not be created
  /// over one of them.
  using FileId = std::pair<dev_t, ino_t>;

 private:
  std::string Title();
  void ClearProgress();
  void ReleaseRunLock();
  /// A message in the locale's character set, its control characters escaped
  /// when standard error is a terminal.
  std::string ForStandardError(std::string_view utf8) const;
  /// Shows |text| about |path| (empty: none) at |line| (0: none), in a
  /// dialog of |kind| ("--info", "--error") titled |title| or on standard error.
  void Speak(const char* kind, const std::string& title, const std::string& path, int64_t line, std::string_view text);
  /// The line standard error gets for |text| about |path| at |line|.
  std::string ErrorLine(const std::string& path, int64_t line, std::string_view text);
  /// What ends the run when the progress window is cancelled.
  std::function<void()> StopRun();
  std::unique_ptr<PosixCodec> codec_;
  std::unique_ptr<PosixCodec> cp932_;  ///< inputs that are not UTF-8, under a UTF-8 locale
  CommandLine options_;
  std::vector<std::string> args_;
  size_t file_index_ = 1, file_count_ = 1;  ///< which of the files given the run converts
  std::string argv0_;
  Session session_;
  bool question_unanswered_ = false;
  std::shared_ptr<std::set<FileId>> open_inputs_;
  int run_lock_ = -1;  ///< the input's open file, holding the run's lock; -1 when none
  std::string opened_input_;  ///< the path the input was opened by
  struct stat opened_input_state_ {};  ///< the input when opened
  std::unique_ptr<OfficeServers> office_;  ///< the run's: each file of a selection has its own
  std::string input_path_;
  /// The files CreateOutput published, in the order they took their names.
  std::vector<std::pair<OutputKind, std::string>> published_;
  std::string dropped_page_;  ///< the page no folder took (the run fails at its end); empty when none
  std::shared_ptr<ProgressDisplay> progress_;  ///< of the last input opened, or of the whole selection
  /// |path| in the output folder when one was given; |path| itself otherwise.
  std::string InOutputFolder(const std::string& path) const;
  PosixSendToMenus menus_;
};

/// The exit status of a run stopped by the user (as after SIGINT).
inline constexpr int kStatusStopped = 130;

/// Opens /dev/null as each standard descriptor (0, 1, 2) that the process
/// was started without, so that no file the run opens becomes one of them
/// (a daemon or a launcher may start it with `<&- >&- 2>&-`).  Called first.
void OpenClosedStandardStreams();

/// True when a graphical session is present (DISPLAY or WAYLAND_DISPLAY).
bool HasGraphicalSession();

/// |path| in a form that a child program cannot read as an option: as it is
/// when absolute, else with "./" before it.
std::string NotAnOption(const std::string& path);

/// Runs |argv| and waits; its exit status, or -1 when it could not start.
int RunAndWait(const std::vector<std::string>& argv);

/// The full path of |program| found on PATH; empty when there is none.
std::string FindOnPath(const std::string& program);

/// The folder that a user-dirs.dirs |text| sets for |key| (such as
/// XDG_DESKTOP_DIR, "$HOME" standing for |home|); empty when it sets none
/// that is usable.
std::string UserDirFromUserDirs(std::string_view text, std::string_view key, const std::string& home);

/// An XDG base folder: $|variable| when it holds an absolute path, else
/// $HOME/|under_home|; empty when neither is set.
std::string XdgBaseFolder(const char* variable, std::string_view under_home);

}  // namespace tabelko
