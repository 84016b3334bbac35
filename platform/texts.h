// Every text the user can see, in one table: messages, dialog captions and
// buttons, the general error box, the names of the failure kinds, file
// failures, automation failures and the built-in office servers' refusals.
// No other source file spells one of them, so a wording is changed, and
// checked, in one place.
//
// To add a text: name it in UserText, in the group of whoever shows it, give
// it its UTF-8 Japanese wording in JapaneseText (texts.cpp), marked N_() so
// that po/update.sh puts it into the message template, and its English
// wording in po/en.po; "%s" marks each place that FormatText fills.
//
// Japanese is the program's own language.  A host may install a translation
// (the POSIX program does, through gettext, after the user's locale); Windows
// shows the Japanese texts.
#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tabelko {

enum class UserText {
  // The program's entry and writers.
  OneFileOnly,
  NoSuchFile,
  LineTooLong,
  InputBusy,
  InputNotRegularFile,
  PageNotWritten,  ///< %s: the page's path
  ExcelCannotStart,
  WordCannotStart,
  // Send To setup: the about banner's two lines and the two questions.
  VersionLine,  ///< %s: the version
  CopyrightLine,
  RemovalQuestion,
  RegistrationQuestion,
  // The same on Linux, where the file managers' menus stand for Send To,
  // and what the setup did there.
  MenuRemovalQuestion,
  MenuRegistrationQuestion,
  MenuEntryAdded,    ///< %s: the file manager, the path
  MenuEntryRemoved,  ///< %s: the file manager, the path
  MenuEntryFailed,   ///< %s: the path, the file manager, the reason
  MenuNameTaken,
  MenuFileUnreadable,  ///< %s: the line, the column
  // Dialogs.
  ErrorBoxTitle,
  ConfirmTitle,
  YesButton,  ///< '&' before the access key
  NoButton,
  // The general error box and the names of the failure kinds in it.
  ErrorBoxText,  ///< %s: the kind's name, the module, the location, the message
  KindInOut,
  KindNoObject,
  KindUnknownMember,
  KindOleException,
  KindOleSysError,
  KindOutOfMemory,
  KindOther,
  // Where a message is about a line of the input (dialogs).
  FileLine,  ///< %s: the file's name, the line
  // File failures by system error code.
  FileNotFound,
  BadFileName,
  TooManyOpenFiles,
  AccessDenied,
  DiskFull,
  IoError,  ///< %s: the code in decimal
  OutputIsLink,
  OutputNotRegularFile,
  PageIsInput,
  InputChanged,
  // The system's common reasons where the POSIX program names them.
  QuotaExceeded,
  ReadOnlyFileSystem,
  NameTooLong,
  InOutFailed,
  NoSuchFolder,
  FileInUse,
  FileInUseBy,  ///< %s: the program's name, its process ID
  // Automation failures.
  NoObject,
  UnknownMember,  ///< %s: the member
  OleError,       ///< %s: the code in eight hexadecimal digits
  InvalidClassString,
  // The office servers' saves.
  WorkbookNoun,
  DocumentNoun,
  PageNoun,
  FileNoun,  ///< any other file CreateOutput makes
  CannotSave,  ///< %s: WorkbookNoun or DocumentNoun, the reason
  OutOfMemory,
  NoTempFile,
  SavedElsewhere,  ///< %s: WorkbookNoun or DocumentNoun, the path
  NameShortened,   ///< %s: WorkbookNoun, DocumentNoun, PageNoun or FileNoun, the path
  SavedIncomplete,  ///< %s: WorkbookNoun or DocumentNoun (about the file saved)
  WorkbookWriteFailed,
  DocumentWriteFailed,  ///< %s: the reason
  WorkbookLibraryError,  ///< %s: the spreadsheet library's error number
  WorkbookDamaged,  ///< %s: what the read-back found
  DocumentDamaged,  ///< %s: what the read-back found
  ScratchWriteFailed,  ///< %s: the scratch folder, the reason
  ArchiveUnreadable,
  ArchivePartCut,      ///< %s: the part
  ArchivePartMissing,  ///< %s: the part
  ArchivePartDamaged,  ///< %s: the part
  ArchivePartCrc,      ///< %s: the part
  PartNotWellFormed,   ///< %s: the part, the line, the column
  PartCountDiffers,    ///< %s: the part, the element, how many it holds, how many were written
  PartLastDiffers,     ///< %s: the part, the element, the attribute, its value, the value written
  // The spreadsheet server's refusals.
  WorkbookClosed,
  RowWritten,   ///< %s: the row
  CellTooLong,  ///< %s: the length
  TooManyFormats,
  BadColorIndex,        ///< %s: the index
  BadCellOrientation,   ///< %s: the orientation
  BadAddress,           ///< %s: the address
  RowOutsideSheet,      ///< %s: the row
  ColumnOutsideSheet,   ///< %s: the column
  SingleCellOnly,       ///< %s: the member
  AutoFitWholeOnly,
  OrientationCellOrRowsOnly,
  NoSuchSheet,  ///< %s: the sheet's name
  // The document server's refusals.
  DocumentClosed,
  DocumentTooLong,
  TableInRange,
  BadTexture,        ///< %s: the texture
  CellOutsideTable,  ///< %s: row, column, the table's rows, its columns
  BadFontSize,       ///< %s: the size
  FontSizeWholeOnly,
  TextAtEndOnly,
  BadSeparator,  ///< %s: the separator
  BadTableFormat,  ///< %s: the format
  TableToEndOnly,
  TableTooWide,  ///< %s: the most columns, the columns asked for
  BadPageOrientation,  ///< %s: the orientation
  RangeOutside,        ///< %s: start, end, the document's end
  // The POSIX program's own: help, progress, what a run wrote.
  Usage,  ///< %s: the program's name, three times, then the README's path
  CannotWriteOutput,
  QuestionNeedsTerminal,
  Converting,
  Saving,
  RunStopped,
  PageWritten,     ///< %s: the path
  FileWritten,     ///< %s: the path (any other file CreateOutput made)
  WorkbookSaved,   ///< %s: the path
  DocumentSaved,   ///< %s: the path
  WorkbookSavedIncomplete,  ///< %s: the path
  DocumentSavedIncomplete,  ///< %s: the path
  UnknownOption,     ///< %s: the option
  OptionNeedsValue,  ///< %s: the option
  TryHelp,           ///< %s: the program's name
  NoFileGiven,
  FolderNotWritable,
  IsFolder,
  AnswerChoices,  ///< the terminal's answers to a question, the default shown
  // A data line with more fields than its block's header line.
  MoreFieldsThanHeader,  ///< %s: how many lines, the header line's fields

  Count  ///< not a text: the number of texts
};

/// The UTF-8 text of |id| in the user's language, with "%s" where
/// FormatText puts values.
const char* TextFor(UserText id);

/// The Japanese wording of |id|, whatever the translation.
const char* JapaneseText(UserText id);

/// Gives the user's wording of |id|, whose Japanese wording is |japanese|;
/// null or an empty text when it has none.
using TextTranslation = const char* (*)(UserText id, const char* japanese);

/// From now on TextFor asks |translate| first (null: Japanese only).  A
/// text without a translation stays Japanese.
void SetTextTranslation(TextTranslation translate);

/// |pattern| with its n-th "%s" replaced by the n-th of |values|.
std::string FillPattern(std::string_view pattern, std::initializer_list<std::string_view> values);

inline std::string_view TextValue(std::string_view text) { return text; }
template <std::integral Number>
std::string TextValue(Number n) {
  return std::to_string(n);
}

/// The text of |id| with its places filled by |values| (texts or integers).
template <class... Values>
std::string FormatText(UserText id, const Values&... values) {
  return FillPattern(TextFor(id), {std::string_view(TextValue(values))...});
}

}  // namespace tabelko
