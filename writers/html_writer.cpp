// The HTML page: one bordered table per block, written as bytes of the
// input's code page with CR LF line ends; after a BOM when the input had one,
// and, for a UTF-8 input, opened by a declaration of its character set.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "Project1/base/input_encoding.h"
#include "Project1/base/integer_text.h"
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

// A field right-aligned as a number: one digit, or an integer text of two or
// more bytes that does not start with "0" and is not 0.
bool CountsAsNumber(std::string_view field) {
  if (field.size() == 1) return field[0] >= '0' && field[0] <= '9';
  return field.size() >= 2 && field[0] != '0' && IntegerTextOr(field, 0) != 0;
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

// Copies a piece whose size is known at compile time.
template <size_t N>
char* PutFixed(char* out, const char (&piece)[N]) {
  std::memcpy(out, piece, N - 1);
  return out + N - 1;
}

constexpr char kHeaderRow[] = "  <TR BGCOLOR=#F0A050>";
constexpr char kRow[] = "  <TR>";
constexpr char kNumberCell[] = "<TD ALIGN=\"RIGHT\">";
constexpr char kCell[] = "<TD>";
constexpr char kCellEnd[] = "</TD>";
constexpr char kRowEnd[] = "</TR>\r\n";

// One row, written straight into the page file's buffer.  A field longer
// than half the room a file lends at most goes to the file in writes of its
// own, so a row takes no memory of its own however long its line.
class RowOutput {
 public:
  RowOutput(WritableFile& file, bool header) : file_(file) {
    Refill(0);
    out_ = header ? PutFixed(out_, kHeaderRow) : PutFixed(out_, kRow);
  }
  void Cell(bool number, std::string_view field) {
    if (field.size() > kLongField) return LongCell(number, field);
    Reserve(sizeof kNumberCell + field.size() + sizeof kCellEnd);
    out_ = number ? PutFixed(out_, kNumberCell) : PutFixed(out_, kCell);
    out_ = PutFixed(Put(out_, field), kCellEnd);
  }
  /// Ends the row and hands it to the file.
  void End() {
    Reserve(sizeof kRowEnd);
    out_ = PutFixed(out_, kRowEnd);
    Commit();
  }

 private:
  static constexpr size_t kLongField = WritableFile::kMostRoom / 2;
  static constexpr size_t kRoomAsked = 1024;

  void Reserve(size_t n) {
    if (static_cast<size_t>(limit_ - out_) < n) Refill(n);
  }
  void Commit() { file_.Commit(static_cast<size_t>(out_ - room_)); }
  void Refill(size_t n) {
    if (out_) Commit();
    std::span<char> room = file_.Room(std::max(n, kRoomAsked));
    room_ = out_ = room.data();
    limit_ = room.data() + room.size();
  }
  void LongCell(bool number, std::string_view field) {
    Commit();
    file_.Write(number ? kNumberCell : kCell);
    file_.Write(field);
    file_.Write(kCellEnd);
    out_ = nullptr;
    Refill(0);
  }

  WritableFile& file_;
  char* room_ = nullptr;
  char* out_ = nullptr;
  char* limit_ = nullptr;
};

}  // namespace

void OpenHtmlOutput(RunState& run) {
  // The page begun at an earlier header is started afresh: it never takes
  // its name, so a run that fails later leaves the older page as it was.
  run.HtmlFile.reset();
  run.HtmlFile = run.os.CreateOutput(HtmlPathFor(run.InputPath, run.os.AnsiCodePage(), run.os.PathDelimiters()),
                                     OutputKind::Page);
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

size_t WriteHtmlRow(RunState& run, std::string_view line) {
  RowOutput row(*run.HtmlFile, run.SysDat.HEADER_SHOW && run.HeaderPending);
  const bool numbers = run.SysDat.DATA_AUTO;
  FieldCursor fields(line, run.cp(), run.FieldScratch);
  size_t count = 0;
  for (std::string_view field; fields.Next(field); ++count) row.Cell(numbers && CountsAsNumber(field), field);
  row.End();
  run.HeaderPending = false;
  return count;
}

void FinishHtml(RunState& run) {
  if (!run.HtmlTableOpen) return;
  WriteLine(run, "</TABLE>");
  run.HtmlTableOpen = false;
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

const TargetWriter kHtmlWriter = {
    // The page is named at the section's tag, before its settings are read.
    .enter =
        [](RunState& run) {
          if (!run.HtmlTableOpen) OpenHtmlOutput(run);
        },
    .begin_block = BeginHtmlBlock,
    .write_line = WriteHtmlRow,
    .finish = FinishHtml,
    .keep = KeepHtmlWithoutTable,
    .abandon = AbandonHtmlOutput,
};

}  // namespace tabelko
