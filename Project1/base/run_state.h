// The state of one file run, handed to every operation of the run.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "Project1/base/fields.h"
#include "Project1/base/settings.h"
#include "Project1/base/target.h"
#include "platform/automation.h"
#include "platform/platform.h"

namespace tabelko {

struct RunState {
  explicit RunState(Platform& platform) : os(platform) {}
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  Platform& os;  ///< the operating system, files, dialogs and automation
  /// The table of targets the driver routes sections to; empty for the
  /// program's own (OutputTargets, Project1/input_reader.h).
  std::span<const Target> Targets;

  std::string InputPath;  ///< the input's path in long-name form
  std::unique_ptr<ReadableFile> InputFile;
  /// The code page of the input's contents, decided from its bytes before
  /// the first line; the platform's own until then.
  const TextCodec* InputCodec = nullptr;
  bool InputHasBom = false;  ///< the page starts with the BOM as the input did
  bool InputIsUtf8 = false;  ///< the input, and so the page, is UTF-8
  /// The line being handled: a view into the line reader's buffer, valid
  /// until the next line is read.
  std::string_view CurrentLine;
  int64_t LineNumber = 0;  ///< the input line being read or handled, from 1; 0 outside the lines
  const Target* CurrentSection = nullptr;  ///< the current section's row of Targets; null before the first
  bool SettingsMode = false;
  bool HeaderPending = false;
  int32_t ExcelRow = 0;  ///< the spreadsheet's last row used
  bool ExcelStarted = false;
  bool WordStarted = false;
  bool ExcelHidden = false;  ///< Excel was started hidden and not shown since
  bool WordHidden = false;   ///< Word was started hidden and not shown since
  bool HtmlTableOpen = false;  ///< a table of the page is open: from the first block until the finish closes it
  bool FirstSectionTold = false;  ///< the platform knows the first section's DATA_SHOW
  /// The fields of the current block's header line (its first data line);
  /// -1 before it.
  int64_t HeaderFields = -1;
  int64_t WiderLines = 0;      ///< the block's data lines with more fields than its header line
  int64_t FirstWiderLine = 0;  ///< the input line of the first of them; 0 for none
  int32_t WordTableStart = 0;
  std::string HtmlPath;
  std::unique_ptr<WritableFile> HtmlFile;
  AutoHandle ExcelApp, ExcelBook, ExcelSheet;
  AutoHandle WordApp, WordDoc, WordTable;
  /// A quoted field holding "" unquoted: every writer's scratch, refilled
  /// at such a field (the other fields are views into the line).
  std::string FieldScratch;
  /// The document writer's row text, kept from row to row: no row allocates its own.
  std::string WordRow;
  StringList DataFormatList;
  TSysDat SysDat;  ///< the current section's settings

  /// The input's code page: the one that steps through field text.
  const TextCodec& input() const { return InputCodec ? *InputCodec : os; }
  const CodePage& cp() const { return input().AnsiCodePage(); }
};

}  // namespace tabelko
