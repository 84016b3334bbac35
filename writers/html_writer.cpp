// The HTML page: one bordered table per block, written as bytes of the
// input's code page with CR LF line ends; after a BOM when the input had one,
// so that browsers read the page as UTF-8 too.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "Project1/base/input_encoding.h"
#include "Project1/base/run_state.h"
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

// The digits of |base| (10 or 16) up to the end of |digits|, their value at
// most |limit|; nullopt otherwise.
std::optional<uint64_t> DigitsValue(std::string_view digits, unsigned base, uint64_t limit) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9 && base == 16) {
      unsigned letter = (static_cast<unsigned char>(c) | 0x20u) - unsigned{'a'};
      digit = letter < 6 ? letter + 10 : base;
    }
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    if (value > limit) return std::nullopt;
  }
  return value;
}

// A field right-aligned as a number: one digit, or an integer text of two or
// more bytes that does not start with "0" and is not 0.  Fields hold no NUL.
// Each start is decided in one pass over the field, by the integer-text
// rule's own parts; only a field that starts with a space (possible when
// quoted) takes the rule itself.
bool CountsAsNumber(std::string_view field) {
  if (field.size() == 1) return field[0] >= '0' && field[0] <= '9';
  if (field.size() < 2) return false;
  switch (field[0]) {
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      return DigitsValue(field, 10, 0x7FFFFFFF).has_value();  // not 0: its first digit is not
    case '+': return DigitsValue(field.substr(1), 10, 0x7FFFFFFF).value_or(0) != 0;
    case '-': return DigitsValue(field.substr(1), 10, 0x80000000).value_or(0) != 0;
    case '$': case 'x': case 'X': return DigitsValue(field.substr(1), 16, 0xFFFFFFFF).value_or(0) != 0;
    case ' ': return IntegerTextOr(field, 0) != 0;
    default: return false;
  }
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

constexpr std::string_view kCellEnd = "</TD>";

// A row's pieces, written straight into the page file's buffer.  A field
// longer than half the room a file lends at most goes to the file in writes
// of its own, so a row takes no memory of its own however long its line.
class RowOutput {
 public:
  explicit RowOutput(WritableFile& file) : file_(file) { Refill(0); }
  void Piece(std::string_view piece) {
    Reserve(piece.size());
    out_ = Put(out_, piece);
  }
  void Cell(std::string_view start, std::string_view field) {
    if (field.size() > kLongField) return LongCell(start, field);
    Reserve(start.size() + field.size() + kCellEnd.size());
    out_ = Put(Put(Put(out_, start), field), kCellEnd);
  }
  /// Hands the row to the file.
  void Done() { file_.Commit(static_cast<size_t>(out_ - room_.data())); }

 private:
  static constexpr size_t kLongField = WritableFile::kMostRoom / 2;

  void Reserve(size_t n) {
    if (static_cast<size_t>(room_.data() + room_.size() - out_) < n) Refill(n);
  }
  void Refill(size_t n) {
    if (out_) Done();
    room_ = file_.Room(std::max(n, kRoomAsked));
    out_ = room_.data();
  }
  void LongCell(std::string_view start, std::string_view field) {
    Done();
    file_.Write(start);
    file_.Write(field);
    file_.Write(kCellEnd);
    out_ = nullptr;
    Refill(0);
  }

  static constexpr size_t kRoomAsked = 1024;
  WritableFile& file_;
  std::span<char> room_;
  char* out_ = nullptr;
};

}  // namespace

void OpenHtmlOutput(RunState& run) {
  if (run.HtmlFile) {
    run.HtmlFile->Close();
    run.HtmlFile.reset();
  }
  run.HtmlPath = HtmlPathFor(run.InputPath, run.os.AnsiCodePage(), run.os.PathDelimiters());
  run.HtmlFile = run.os.CreateOutput(run.HtmlPath);
  const std::string_view bom = run.InputHasBom ? kUtf8Bom : "";
  WriteLine(run, std::string(bom) + "<TITLE>" + run.SysDat.TITLE_NAME + "</TITLE>");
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
  constexpr std::string_view kRowEnd = "</TR>\r\n";

  RowOutput row(*run.HtmlFile);
  row.Piece(run.SysDat.HEADER_SHOW && run.HeaderPending ? kHeaderRow : kRow);
  const bool numbers = run.SysDat.DATA_AUTO;
  FieldCursor fields(line, run.cp(), run.FieldScratch);
  for (std::string_view field; fields.Next(field);) {
    row.Cell(numbers && CountsAsNumber(field) ? kNumberCell : kCell, field);
  }
  row.Piece(kRowEnd);
  row.Done();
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
