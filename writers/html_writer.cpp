// The HTML page: one bordered table per block, written as bytes of the
// input's code page with CR LF line ends; after a BOM when the input had one,
// and, for a UTF-8 input, opened by a declaration of its character set.
#include <cstdint>
#include <cstring>

#include "Project1/base/input_encoding.h"
#include "Project1/base/run_state.h"
#include "common/paths.h"
#include "platform/texts.h"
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

// An integer text can only start with a space, a sign, a digit or a
// hexadecimal prefix; most fields of a page fail that and skip the parse.
bool MayBeIntegerText(char first) {
  return (first >= '1' && first <= '9') || first == ' ' || first == '+' || first == '-' || first == '$' ||
         first == 'x' || first == 'X';
}

// A field right-aligned as a number: one digit, or an integer text of two or
// more bytes that does not start with "0" and is not 0.
bool CountsAsNumber(std::string_view field) {
  if (field.size() == 1) return field[0] >= '0' && field[0] <= '9';
  return field.size() >= 2 && MayBeIntegerText(field[0]) && IntegerTextOr(field, 0) != 0;
}

// Copies |piece| to |out| and returns the end of the copy.  Cells are short,
// so pieces of up to 16 bytes go as two overlapping words, without a call.
char* Put(char* out, std::string_view piece) {
  const char* in = piece.data();
  size_t n = piece.size();
  if (n > 16) {
    std::memcpy(out, in, n);
  } else if (n >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + n - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, in, 4);
    std::memcpy(&tail, in + n - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + n - 4, &tail, 4);
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = in[i];
  }
  return out + n;
}

}  // namespace

void OpenHtmlOutput(RunState& run) {
  // The page begun at an earlier header is started afresh: it never takes
  // its name, so a run that fails later leaves the older page as it was.
  run.HtmlFile.reset();
  run.HtmlFile = run.os.CreateOutput(HtmlPathFor(run.InputPath, run.os.AnsiCodePage(), run.os.PathDelimiters()));
  run.HtmlPath = run.HtmlFile->path();
  const std::string_view bom = run.InputHasBom ? kUtf8Bom : "";
  // A UTF-8 page says so first: a browser that reads it from a server naming
  // no character set would otherwise guess a legacy one.  The legacy code
  // page's pages are read right by the systems they are made for.
  if (run.InputIsUtf8) WriteLine(run, std::string(bom) + "<meta charset=\"UTF-8\">");
  WriteLine(run, std::string(run.InputIsUtf8 ? "" : bom) + "<TITLE>" + run.SysDat.TITLE_NAME + "</TITLE>");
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
  constexpr std::string_view kHeaderRow = "  <TR BGCOLOR=#F0A050>";
  constexpr std::string_view kRow = "  <TR>";
  constexpr std::string_view kNumberCell = "<TD ALIGN=\"RIGHT\">";
  constexpr std::string_view kCell = "<TD>";
  constexpr std::string_view kCellEnd = "</TD>";
  constexpr std::string_view kRowEnd = "</TR>\r\n";

  SplitFields(line, run.FieldList, run.cp());
  const StringList& fields = run.FieldList;
  // The row is assembled in place, sized for the widest cells, so that every
  // line costs one copy of each piece and no allocation once warm.
  size_t widest = kHeaderRow.size() + kRowEnd.size();
  for (const std::string& field : fields) widest += kNumberCell.size() + field.size() + kCellEnd.size();
  thread_local std::string row;
  row.resize(widest);
  char* out = Put(row.data(), run.SysDat.HEADER_SHOW && run.HeaderPending ? kHeaderRow : kRow);
  for (const std::string& field : fields) {
    out = Put(out, run.SysDat.DATA_AUTO && CountsAsNumber(field) ? kNumberCell : kCell);
    out = Put(out, field);
    out = Put(out, kCellEnd);
  }
  out = Put(out, kRowEnd);
  run.HtmlFile->Write(std::string_view(row.data(), static_cast<size_t>(out - row.data())));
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

void KeepHtmlWithoutTable(RunState& run) {
  if (!run.HtmlFile) return;
  run.HtmlFile->Close();
  run.HtmlFile.reset();
}

void AbandonHtmlOutput(RunState& run) {
  if (!run.HtmlFile) return;
  run.HtmlFile.reset();
  run.os.ShowMessage(FormatText(UserText::PageNotWritten, run.os.ToUtf8(run.HtmlPath)));
}

}  // namespace tabelko
