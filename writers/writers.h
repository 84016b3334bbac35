// The three writers' operations, called by the run driver.
#pragma once

#include <cstdint>
#include <string_view>

namespace tabelko {

struct RunState;

// Spreadsheet.
void BeginExcelBlock(RunState& run, int32_t row);
void WriteExcelRow(RunState& run, std::string_view line, int32_t row);
void FinishExcel(RunState& run);

// Word-processor document.
void BeginWordBlock(RunState& run);
void WriteWordRow(RunState& run, std::string_view line);
void FinishWord(RunState& run);

// HTML page.
void OpenHtmlOutput(RunState& run);
void BeginHtmlBlock(RunState& run);
void WriteHtmlRow(RunState& run, std::string_view line);
void FinishHtml(RunState& run);

}  // namespace tabelko

namespace tabelko {
/// Releases the six automation handles, in the order WordTable, WordDoc,
/// WordApp, ExcelSheet, ExcelBook, ExcelApp.
void ReleaseAutomationHandles(RunState& run);
}  // namespace tabelko
