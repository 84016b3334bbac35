// The three writers: their steps as the driver's table of targets points at
// them (k*Writer), and the operations those steps are made of.
//
// Every operation reads the settings (RunState::SysDat, DataFormatList) as
// they are when it runs: block starts and rows see their own section's, the
// finishing steps the file's last section's.  The driver owns
// CurrentSection and SettingsMode; it sets HeaderPending at every block
// start, and the Excel and HTML row writers clear it after the line they
// write, so it marks a block's first line.  Each writer owns its own members
// of RunState (named below) and touches no other writer's.  Every writer
// reads a line's fields one at a time (FieldCursor), as views into the
// line; FieldScratch is their one scratch, for a quoted field holding "".
// A failure of an automation call or of a file write is thrown as AppError
// and ends the run; only the start of Excel and of Word is caught, shown and
// survived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Project1/base/target.h"

namespace tabelko {

struct RunState;

// Spreadsheet.  Owns ExcelStarted, ExcelHidden, ExcelRow, ExcelApp, ExcelBook
// and ExcelSheet; every block goes into the first sheet of one workbook.

/// The spreadsheet's steps: a block's title row two below the last row used
/// (a blank row between blocks), each line in the next row; the finishing
/// step when ExcelStarted; the handles released last, sheet first.
extern const TargetWriter kExcelWriter;

/// Starts a block whose title row is |row|.  The first
/// call that succeeds starts Excel (Visible = DATA_SHOW), adds the workbook and
/// sets ExcelStarted; a failed start tells the user that Excel cannot start,
/// leaves ExcelStarted false and writes nothing; the next block tries again.
/// Writes TITLE_NAME into column A of |row| when TITLE_SHOW, passed by
/// reference.  Does not touch HeaderPending or ExcelRow.
void BeginExcelBlock(RunState& run, int32_t row);
/// Writes the fields of |line| into |row| from column B:
/// each value as a string, with the number format that DATA_AUTO (text for a
/// leading zero) or DataFormatList gives.  When HEADER_SHOW and HeaderPending,
/// fills each cell with HEADER_COLOR and, with HEADER_TYPE 2, stacks the whole
/// row's text (also for a line without fields).  Clears HeaderPending.  After
/// a failed start the first cell access throws: ExcelSheet holds nothing.
/// Returns the number of fields.
size_t WriteExcelRow(RunState& run, std::string_view line, int32_t row);
/// Called once after the last line, only when ExcelStarted.  Fits columns B
/// onwards when DATA_FIT, and shows Excel when DATA_SHOW is off or Excel was
/// started hidden.  On POSIX the workbook is saved only later, at the
/// platform's Shutdown.
void FinishExcel(RunState& run);

// Word-processor document.  Owns WordStarted, WordHidden, WordApp, WordDoc,
// WordTable and WordTableStart.  Rows go in as tab-separated paragraphs; a
// block becomes a table only when the next block starts or at the finish.

/// The document's steps; its handles released last, table first.
extern const TargetWriter kWordWriter;

/// Starts a block.  The first call that succeeds starts Word (Visible =
/// DATA_SHOW, 9-point type, portrait when DATA_TATE) and sets WordStarted; a
/// failed start tells the user that Word cannot start and writes nothing, and
/// the next block tries again.  A later call
/// first converts the previous block, shading its first row when HEADER_SHOW
/// is on now.  Then writes the title paragraph when TITLE_SHOW and records
/// WordTableStart.  Neither reads nor clears HeaderPending.
void BeginWordBlock(RunState& run);
/// Appends the fields of |line| as one paragraph of tab-separated text; a
/// line without fields adds nothing.  Returns the number of fields.
size_t WriteWordRow(RunState& run, std::string_view line);
/// Called once after the last line.  Converts the last block (shading by
/// HEADER_SHOW of the last section) and shows Word when DATA_SHOW is off or
/// Word was started hidden.  On POSIX the document is saved only later, at
/// the platform's Shutdown.
void FinishWord(RunState& run);

// HTML page.  Owns HtmlPath, HtmlFile and HtmlTableOpen.

/// The page's steps: at an [HTML] tag a page is started unless one has its
/// table open (then the section goes on in it); the page that never got a
/// table kept; the page dropped when the run fails.
extern const TargetWriter kHtmlWriter;

/// Called at an [HTML] header while no table is open: drops a
/// page still being built, then starts the page beside InputPath (extension
/// .HTM; HtmlPath is where it will go) and writes its head with the
/// TITLE_NAME of that moment, before the section's settings are read.  The
/// page takes its name only when closed.
void OpenHtmlOutput(RunState& run);
/// Closes the previous table, if any, writes the title line when TITLE_SHOW
/// and opens a bordered table; sets HtmlTableOpen.
void BeginHtmlBlock(RunState& run);
/// Writes the fields of |line| as one table row, straight into the page
/// file's buffer: coloured while HEADER_SHOW and HeaderPending, numbers
/// right-aligned when DATA_AUTO.  Clears HeaderPending.  Returns the number
/// of fields.
size_t WriteHtmlRow(RunState& run, std::string_view line);
/// Called once after the last line; does nothing unless HtmlTableOpen.  Ends
/// the table (clearing HtmlTableOpen) and the page, closes the file (a failed
/// close throws) and hands the page to the platform's viewer.
void FinishHtml(RunState& run);
/// Called once after the finishing steps of a run that did not fail: a page
/// that never got a table (its section had no [DATA]) takes its name with
/// the head it has, unfinished and not shown.
void KeepHtmlWithoutTable(RunState& run);
/// Called when the run ends on the general error path: the page being built
/// is dropped without taking its name, so an older page keeps its bytes, and
/// the user is told that no page was written.
void AbandonHtmlOutput(RunState& run);

}  // namespace tabelko
