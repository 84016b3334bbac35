// The HTML page: one bordered table per block, written as bytes of the
// input's code page with CR LF line ends.
#include "Project1/run_state.h"
#include "common/paths.h"
#include "writers/writers.h"

namespace tabelko {

namespace {

// Ends |line| with CR LF and writes it; |line| is the caller's scratch buffer.
void WriteBufferedLine(RunState& run, std::string& line) {
  line += "\r\n";
  run.HtmlFile->Write(line);
}

void WriteLine(RunState& run, std::string_view text) {
  std::string line(text);
  WriteBufferedLine(run, line);
}

// A field right-aligned as a number: one digit, or an integer text of two or
// more bytes that does not start with "0" and is not 0.
bool CountsAsNumber(std::string_view field) {
  if (field.size() == 1) return field[0] >= '0' && field[0] <= '9';
  return field.size() >= 2 && field[0] != '0' && IntegerTextOr(field, 0) != 0;
}

}  // namespace

void OpenHtmlOutput(RunState& run) {
  if (run.HtmlFile) {
    run.HtmlFile->Close();
    run.HtmlFile.reset();
  }
  run.HtmlPath = HtmlPathFor(run.InputPath, run.cp(), run.os.PathDelimiters());
  run.HtmlFile = run.os.CreateOutput(run.HtmlPath);
  WriteLine(run, "<TITLE>" + run.SysDat.TITLE_NAME + "</TITLE>");
  WriteLine(run, "<BODY><CENTER>");
}

void BeginHtmlBlock(RunState& run) {
  if (run.HtmlTableOpen) {
    WriteLine(run, "</TABLE>");
    WriteLine(run, "<BR>");
  }
  if (run.SysDat.TITLE_SHOW) WriteLine(run, run.SysDat.TITLE_NAME);
  WriteLine(run, "<TABLE BORDER=\"1\">");
  run.HtmlTableOpen = true;
}

void WriteHtmlRow(RunState& run, std::string_view line) {
  SplitFields(line, run.FieldList, run.cp());
  thread_local std::string row;
  row.assign(run.SysDat.HEADER_SHOW && run.HeaderPending ? "  <TR BGCOLOR=#F0A050>" : "  <TR>");
  for (const std::string& field : run.FieldList) {
    row += run.SysDat.DATA_AUTO && CountsAsNumber(field) ? "<TD ALIGN=\"RIGHT\">" : "<TD>";
    row += field;
    row += "</TD>";
  }
  row += "</TR>";
  WriteBufferedLine(run, row);
  run.HeaderPending = false;
}

void FinishHtml(RunState& run) {
  if (!run.HtmlTableOpen) return;
  WriteLine(run, "</TABLE>");
  WriteLine(run, "</CENTER></BODY>");
  run.HtmlFile->Close();
  run.HtmlFile.reset();
  run.os.OpenDocument(run.HtmlPath);
}

}  // namespace tabelko
