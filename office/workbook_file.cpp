#include "office/workbook_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xlsxwriter.h>

#include "loaded_library.h"

#include "office/archive_check.h"
#include "office/dispatch.h"
#include "office/library_io.h"

namespace tabelko::office {

namespace {

// libxlsxwriter's functions, bound when the first workbook is made.
struct XlsxWriter {
  decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
  decltype(&::workbook_add_format) workbook_add_format = nullptr;
  decltype(&::workbook_close) workbook_close = nullptr;
  decltype(&::lxw_workbook_free) lxw_workbook_free = nullptr;
  decltype(&::format_set_num_format) format_set_num_format = nullptr;
  decltype(&::format_set_pattern) format_set_pattern = nullptr;
  decltype(&::format_set_bg_color) format_set_bg_color = nullptr;
  decltype(&::format_set_rotation) format_set_rotation = nullptr;
  decltype(&::worksheet_set_column) worksheet_set_column = nullptr;
  decltype(&::worksheet_set_row) worksheet_set_row = nullptr;
  decltype(&::worksheet_write_blank) worksheet_write_blank = nullptr;
  decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
  decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
  std::string failure;  ///< why they could not be had; empty once they are
};

const XlsxWriter& Lxw() {
  return BoundOnce<XlsxWriter>(TABELKO_XLSXWRITER_SONAME, [](LoadedLibrary& library, XlsxWriter& api) {
    TABELKO_BIND(library, api, workbook_new_opt);
    TABELKO_BIND(library, api, workbook_add_worksheet);
    TABELKO_BIND(library, api, workbook_add_format);
    TABELKO_BIND(library, api, workbook_close);
    TABELKO_BIND(library, api, lxw_workbook_free);
    TABELKO_BIND(library, api, format_set_num_format);
    TABELKO_BIND(library, api, format_set_pattern);
    TABELKO_BIND(library, api, format_set_bg_color);
    TABELKO_BIND(library, api, format_set_rotation);
    TABELKO_BIND(library, api, worksheet_set_column);
    TABELKO_BIND(library, api, worksheet_set_row);
    TABELKO_BIND(library, api, worksheet_write_blank);
    TABELKO_BIND(library, api, worksheet_write_number);
    TABELKO_BIND(library, api, worksheet_write_string);
  });
}

constexpr uint32_t kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// General shows at most this many characters of a number.
constexpr int kGeneralNumberWidth = 11;
constexpr int kMaxColumnWidth = 255;
// Points per line of stacked text, per character of text turned upright,
// and the most a row may take.
constexpr double kLineHeight = 15;
constexpr double kCharacterLength = 7;
constexpr double kMaxRowHeight = 409;
// Room beside the widest content, in characters, so that neighbours never touch.
constexpr int kFitPadding = 2;
constexpr size_t kMaxTextLength = 32767;
constexpr uint16_t kTextFormat = 1;  // "@", interned first

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The bytes of the character at |at| of |utf8| when the workbook keeps it
// as an "_xHHHH_" escape, else 0: what XML 1.0 cannot carry (control
// characters other than tab and LF; U+FFFE, U+FFFF), and CR, which an XML
// parser would give back as LF.
size_t EscapedBytesAt(std::string_view utf8, size_t at) {
  const auto c = static_cast<unsigned char>(utf8[at]);
  if (c < 0x20) return c == '\t' || c == '\n' ? 0 : 1;
  if (c != 0xEF || utf8.compare(at + 1, 1, "\xBF") != 0 || at + 2 >= utf8.size()) return 0;
  return (static_cast<unsigned char>(utf8[at + 2]) & 0xFE) == 0xBE ? 3 : 0;
}

// True when |text| at |at| reads as the start of an "_xHHHH_" escape to some
// reader: "_x", one to four hexadecimal digits, then "_" (the format asks
// for four; LibreOffice takes fewer too), or a character written as an
// escape, which starts with one.
bool StartsEscape(std::string_view text, size_t at) {
  if (text.compare(at, 2, "_x") != 0) return false;
  size_t digits = 0;
  while (digits < 4 && at + 2 + digits < text.size() && IsHexDigit(text[at + 2 + digits])) ++digits;
  const size_t end = at + 2 + digits;
  return digits > 0 && end < text.size() && (text[end] == '_' || EscapedBytesAt(text, end) > 0);
}

// Whether |utf8| needs EscapeXstring at all (most cells do not).
bool NeedsEscapes(std::string_view utf8) {
  if (utf8.find("_x") != std::string_view::npos) return true;
  return std::any_of(utf8.begin(), utf8.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t' && b != '\n') || b == 0xEF;
  });
}

// The workbook's strings keep "_xHHHH_" for the characters XML cannot
// carry, and readers turn it back into the character.  So that they give
// back the text as it came, the "_" of a literal "_x" that could read as
// an escape is written as "_x005F_", the format's own escape for "_".
void EscapeXstring(std::string& utf8, std::string& scratch) {
  if (!NeedsEscapes(utf8)) return;
  scratch.clear();
  for (size_t at = 0; at < utf8.size(); ++at) {
    if (const size_t bytes = EscapedBytesAt(utf8, at); bytes > 0) {
      char32_t c = static_cast<unsigned char>(utf8[at]);
      if (bytes == 3) c = 0xFFFE | (utf8[at + 2] & 1);
      char escape[8];
      std::snprintf(escape, sizeof escape, "_x%04X_", static_cast<unsigned>(c));
      scratch += escape;
      at += bytes - 1;
      continue;
    }
    if (utf8[at] == '_' && StartsEscape(utf8, at)) scratch += "_x005F";
    scratch += utf8[at];
  }
  utf8.swap(scratch);
}

// The characters of |utf8|: its bytes that do not continue one.
size_t CharacterCount(std::string_view utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A number format's code, less what XML cannot carry: no reader decodes
// escapes in it.
void DropUncarried(std::string& utf8) {
  size_t kept = 0;
  for (size_t at = 0; at < utf8.size(); ++at) {
    const size_t bytes = EscapedBytesAt(utf8, at);
    if (bytes > 0 && utf8[at] != '\r') {
      at += bytes - 1;
      continue;
    }
    utf8[kept++] = utf8[at];
  }
  utf8.resize(kept);
}

// "B3" for row 3, column 2.
std::string CellReference(int32_t row, int32_t column) {
  std::string letters;
  for (int32_t c = column; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

// The parts every workbook of the server holds.
constexpr std::string_view kWorkbookParts[] = {
    "[Content_Types].xml", "_rels/.rels",   "docProps/app.xml",        "docProps/core.xml",
    "xl/workbook.xml",     "xl/styles.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
};

// Why the library could not write the workbook: the system's reason where it
// left one (|err|, LastSystemError), else the library's own error by its number.
std::string LibraryFailureText(lxw_error result, int err) {
  if (result == LXW_ERROR_MEMORY_MALLOC_FAILED) return TextFor(UserText::OutOfMemory);
  std::string text = TextFor(result == LXW_ERROR_CREATING_TMPFILE ? UserText::NoTempFile : UserText::WorkbookWriteFailed);
  if (err != 0) return text + ": " + SystemErrorReason(err);
  if (result == LXW_ERROR_CREATING_TMPFILE) return text;
  return FormatText(UserText::WorkbookLibraryError, static_cast<int>(result));
}

}  // namespace

uint32_t PaletteColor(int index) { return kPalette[index - 1]; }

WorkbookFile::WorkbookFile(Result<std::unique_ptr<PendingFile>> file, const std::string& scratch_folder)
    : failure_(file.status()), scratch_folder_(scratch_folder), widest_(kMaxColumns + 1), fitted_(kMaxColumns + 1) {
  number_formats_.push_back("@");
  number_format_ids_[u"@"] = kTextFormat;
  if (!file.ok()) return;
  file_ = std::move(file.value());
  if (!Lxw().failure.empty()) {
    failure_ = Status::Failure(std::string(TextFor(UserText::WorkbookWriteFailed)) + ": " + Lxw().failure);
    return;
  }
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = scratch_folder_.data();
  QuietLibraryReports quiet;
  workbook_ = Lxw().workbook_new_opt(file_->path().c_str(), &options);
  if (workbook_) sheet_ = Lxw().workbook_add_worksheet(workbook_, nullptr);
  if (!sheet_) failure_ = Status::Failure(TextFor(UserText::WorkbookWriteFailed));
  // The library opens its row scratch file without close-on-exec: a viewer
  // started later would hold it, and its space, until it quits.
  if (sheet_) KeepFromChildren(sheet_->optimize_tmpfile);
}

WorkbookFile::~WorkbookFile() {
  // An unfinished workbook is dropped without being written.
  if (workbook_) Lxw().lxw_workbook_free(workbook_);
}

WorkbookFile::Cell& WorkbookFile::At(int32_t row, int32_t column) {
  if (closed_) throw Refusal(UserText::WorkbookClosed);
  if (row < row_) {
    throw Refusal(UserText::RowWritten, row);
  }
  if (row > row_) StartRow(row);
  size_t at = cell_count_;
  if (cell_count_ > 0 && cells_[cell_count_ - 1].column >= column) {
    if (cells_[cell_count_ - 1].column == column) return cells_[cell_count_ - 1];
    auto used = cells_.begin() + static_cast<ptrdiff_t>(cell_count_);
    auto found = std::lower_bound(cells_.begin(), used, column,
                                  [](const Cell& c, int32_t col) { return c.column < col; });
    if (found->column == column) return *found;
    at = static_cast<size_t>(found - cells_.begin());
  }
  if (cell_count_ == cells_.size()) cells_.emplace_back();
  Cell& cell = cells_[cell_count_];
  cell.column = column;
  cell.number_format = 0;
  cell.fill = 0;
  cell.has_rotation = false;
  cell.kind = Kind::None;
  cell.measure = {};
  ++cell_count_;
  // Columns mostly come in ascending order, past the last; otherwise move
  // the new cell into place.
  if (at + 1 < cell_count_) {
    std::rotate(cells_.begin() + static_cast<ptrdiff_t>(at),
                cells_.begin() + static_cast<ptrdiff_t>(cell_count_ - 1),
                cells_.begin() + static_cast<ptrdiff_t>(cell_count_));
  }
  return cells_[at];
}

void WorkbookFile::StartRow(int32_t row) {
  FlushRow();
  row_ = row;
}

void WorkbookFile::SetValue(int32_t row, int32_t column, std::u16string_view text) {
  if (text.size() > kMaxTextLength) {
    throw Refusal(UserText::CellTooLong, text.size());
  }
  Cell& cell = At(row, column);
  if (text.empty()) {
    cell.kind = Kind::None;
    cell.measure = {};
    return;
  }
  TypedValue typed;
  if (cell.number_format == kTextFormat) {
    cell.kind = Kind::Text;
  } else if (ReadsAsNumber(text, cell.number)) {
    cell.kind = Kind::Number;
  } else if (ReadsAsTypedValue(text, typed)) {
    cell.kind = Kind::Number;
    cell.number = typed.value;
    // A format the cell already has wins; only a General cell takes the typed value's own.
    if (cell.number_format == 0) cell.number_format = TypedFormatId(typed.kind);
  } else {
    cell.kind = Kind::Text;
  }
  // The text is converted once, here; a number only needs its width.
  cell.measure = cell.kind == Kind::Text ? MeasureAndConvert(text, cell.utf8) : Measure(text);
}

uint16_t WorkbookFile::TypedFormatId(TypedKind kind) {
  uint16_t& id = typed_format_ids_[static_cast<size_t>(kind)];
  if (id == 0) id = NumberFormatId(TypedFormat(kind));
  return id;
}

uint16_t WorkbookFile::NumberFormatId(std::u16string_view code) {
  auto [it, added] = number_format_ids_.try_emplace(std::u16string(code), 0);
  if (added) {
    if (number_formats_.size() > 0xFFFF) {
      number_format_ids_.erase(it);
      throw Refusal(UserText::TooManyFormats);
    }
    it->second = static_cast<uint16_t>(number_formats_.size());
    number_formats_.emplace_back();
    MeasureAndConvert(code, number_formats_.back());
    DropUncarried(number_formats_.back());
  }
  return it->second;
}

void WorkbookFile::SetNumberFormat(int32_t row, int32_t column, std::u16string_view code) {
  Cell& cell = At(row, column);
  cell.number_format = NumberFormatId(code);
}

void WorkbookFile::SetFill(int32_t row, int32_t column, int color) {
  At(row, column).fill = static_cast<uint8_t>(color);
}

void WorkbookFile::SetCellRotation(int32_t row, int32_t column, int16_t rotation) {
  Cell& cell = At(row, column);
  cell.has_rotation = true;
  cell.rotation = rotation;
}

void WorkbookFile::SetRowRotation(int32_t row, int16_t rotation) {
  if (closed_) throw Refusal(UserText::WorkbookClosed);
  if (row < row_) {
    throw Refusal(UserText::RowWritten, row);
  }
  if (row > row_) StartRow(row);
  row_has_rotation_ = true;
  row_rotation_ = rotation;
}

lxw_format* WorkbookFile::Format(uint16_t number_format, uint8_t fill, bool has_rotation,
                                 int16_t rotation) {
  uint64_t key = number_format | (uint64_t{fill} << 16);
  if (has_rotation) key |= uint64_t{static_cast<uint16_t>(rotation + 1024)} << 24;
  if (key == 0) return nullptr;
  auto [it, added] = formats_.try_emplace(key, nullptr);
  if (added) {
    lxw_format* format = Lxw().workbook_add_format(workbook_);
    if (number_format) Lxw().format_set_num_format(format, number_formats_[number_format].c_str());
    if (fill) {
      Lxw().format_set_pattern(format, LXW_PATTERN_SOLID);
      // The library takes 0 for "no colour" and has its own name for black.
      uint32_t rgb = PaletteColor(fill);
      Lxw().format_set_bg_color(format, rgb == 0 ? static_cast<uint32_t>(LXW_COLOR_BLACK) : rgb);
    }
    if (has_rotation && rotation != 0) {
      Lxw().format_set_rotation(format, rotation == kStackedRotation ? 270 : rotation);
    }
    it->second = format;
  }
  return it->second;
}

int WorkbookFile::CellWidth(const Cell& cell, bool stacked) const {
  if (cell.kind == Kind::None) return 0;
  if (stacked) return cell.measure.widest;
  int width = cell.measure.width;
  if (cell.kind == Kind::Number && cell.number_format == 0) width = std::min(width, kGeneralNumberWidth);
  return width;
}

double WorkbookFile::TurnedHeight() const {
  double height = 0;
  for (size_t i = 0; i < cell_count_; ++i) {
    const Cell& cell = cells_[i];
    bool turned = cell.has_rotation || row_has_rotation_;
    int16_t rotation = cell.has_rotation ? cell.rotation : row_rotation_;
    if (!turned || cell.kind == Kind::None) continue;
    if (rotation == kStackedRotation) {
      height = std::max(height, cell.measure.characters * kLineHeight);
    } else if (rotation == 90 || rotation == -90) {
      height = std::max(height, cell.measure.width * kCharacterLength);
    }
  }
  return std::min(height, kMaxRowHeight);
}

void WorkbookFile::FlushRow() {
  if (row_ == 0 || !sheet_) return;
  ClearSystemError();
  bool row_written = false;
  lxw_row_t row = static_cast<lxw_row_t>(row_ - 1);
  // Readers do not grow a row for turned text by themselves.
  double height = std::max(TurnedHeight(), double{LXW_DEF_ROW_HEIGHT});
  lxw_error row_result = LXW_NO_ERROR;
  if (row_has_rotation_) {
    row_result = Lxw().worksheet_set_row(sheet_, row, height, Format(0, 0, true, row_rotation_));
  } else if (height > LXW_DEF_ROW_HEIGHT) {
    row_result = Lxw().worksheet_set_row(sheet_, row, height, nullptr);
  }
  if (row_result != LXW_NO_ERROR && write_error_ == 0) write_error_ = row_result;
  if ((row_has_rotation_ || height > LXW_DEF_ROW_HEIGHT) && row_result == LXW_NO_ERROR) row_written = true;
  for (size_t i = 0; i < cell_count_; ++i) {
    Cell& cell = cells_[i];  // its text escaped in place
    bool has_rotation = cell.has_rotation || row_has_rotation_;
    int16_t rotation = cell.has_rotation ? cell.rotation : row_rotation_;
    lxw_format* format = Format(cell.number_format, cell.fill, has_rotation, rotation);
    lxw_col_t column = static_cast<lxw_col_t>(cell.column - 1);
    lxw_error result = LXW_NO_ERROR;
    switch (cell.kind) {
      case Kind::Number: result = Lxw().worksheet_write_number(sheet_, row, column, cell.number, format); break;
      case Kind::Text: result = static_cast<lxw_error>(WriteText(row, column, cell.utf8, format)); break;
      case Kind::None:
        if (!format) continue;
        result = Lxw().worksheet_write_blank(sheet_, row, column, format);
        break;
    }
    if (result != LXW_NO_ERROR && write_error_ == 0) write_error_ = result;
    if (result == LXW_NO_ERROR) {
      row_written = true;
      ++written_.cells;
      written_.last_row = row_;
      written_.last_column = cell.column;
    }
    int width = CellWidth(cell, has_rotation && rotation == kStackedRotation);
    uint16_t& widest = widest_[cell.column];
    widest = static_cast<uint16_t>(std::max<int>(widest, std::min(width, 0xFFFF)));
  }
  cell_count_ = 0;
  row_has_rotation_ = false;
  if (row_written) ++written_.rows;
  NoteScratchError();
}

int WorkbookFile::WriteText(uint32_t row, uint16_t column, std::string& utf8, lxw_format* format) {
  EscapeXstring(utf8, escaped_);
  // The library counts the characters of the escapes too, where readers
  // (and SetValue) count the one character each stands for; so a text
  // that its escapes take past the library's limit is handed over as a
  // stand-in, whose copy in the row the library holds (and frees with
  // free() once the row is written) is then replaced.
  if (utf8.size() <= kMaxTextLength || CharacterCount(utf8) <= kMaxTextLength) {
    return Lxw().worksheet_write_string(sheet_, row, column, utf8.c_str(), format);
  }
  lxw_error result = Lxw().worksheet_write_string(sheet_, row, column, "_", format);
  if (result != LXW_NO_ERROR) return result;
  lxw_cell* cell = sheet_->optimize && sheet_->array ? sheet_->array[column] : nullptr;
  if (!cell || cell->type != INLINE_STRING_CELL || cell->row_num != row || cell->col_num != column) {
    return LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED;
  }
  char* copy = ::strdup(utf8.c_str());
  if (!copy) return LXW_ERROR_MEMORY_MALLOC_FAILED;
  std::free(cell->u.string);
  cell->u.string = copy;
  return LXW_NO_ERROR;
}

void WorkbookFile::NoteScratchError() {
  // The library writes its rows through stdio into its scratch file and
  // never looks at the result; the stream remembers a failed write.
  FILE* scratch = sheet_->optimize_tmpfile;
  if (scratch_error_ == 0 && scratch && StreamFailed(scratch)) scratch_error_ = FailedWriteError();
}

Status WorkbookFile::CheckWritten() {
  // The library does not report every failed write to its own scratch
  // files; what reaches the user is read back first, to the end of every
  // part, and must hold the rows and cells written.
  PartExpectation sheet{.part = "xl/worksheets/sheet1.xml",
                        .counts = {{"row", written_.rows}, {"c", written_.cells}},
                        .last_element = "c",
                        .last_attribute = "r",
                        .last_value = written_.cells ? CellReference(written_.last_row, written_.last_column) : ""};
  Status whole = VerifyArchive(file_->fd(), kWorkbookParts, {&sheet, 1});
  if (whole.ok()) return whole;
  return Status::Failure(FormatText(UserText::WorkbookDamaged, whole.reason()));
}

void WorkbookFile::AutoFit(int32_t first, int32_t last) {
  for (int32_t c = first; c <= last; ++c) {
    if (widest_[c] > 0) fitted_[c] = widest_[c];
  }
  // The row being written counts too.
  for (size_t i = 0; i < cell_count_; ++i) {
    const Cell& cell = cells_[i];
    if (cell.column < first || cell.column > last) continue;
    bool has_rotation = cell.has_rotation || row_has_rotation_;
    int16_t rotation = cell.has_rotation ? cell.rotation : row_rotation_;
    int width = std::min(CellWidth(cell, has_rotation && rotation == kStackedRotation), 0xFFFF);
    fitted_[cell.column] = static_cast<uint16_t>(std::max<int>(fitted_[cell.column], width));
  }
}

Result<std::unique_ptr<PendingFile>> WorkbookFile::Close() {
  if (closed_) return Status::Failure(TextFor(UserText::WorkbookClosed));
  closed_ = true;
  if (!workbook_ || !sheet_) {
    file_.reset();
    return failure_.ok() ? Status::Failure(TextFor(UserText::WorkbookWriteFailed)) : failure_;
  }
  FlushRow();
  if (scratch_error_ == 0 && sheet_->optimize_tmpfile && std::fflush(sheet_->optimize_tmpfile) != 0) {
    scratch_error_ = FailedWriteError();
  }
  for (int32_t c = 1; c <= kMaxColumns; ++c) {
    if (fitted_[c] == 0) continue;
    double width = std::min(fitted_[c] + kFitPadding, kMaxColumnWidth);
    lxw_error result = Lxw().worksheet_set_column(sheet_, static_cast<lxw_col_t>(c - 1),
                                            static_cast<lxw_col_t>(c - 1), width, nullptr);
    if (result != LXW_NO_ERROR && write_error_ == 0) write_error_ = result;
  }
  lxw_error result;
  int err = 0;
  {
    QuietLibraryReports quiet;
    LentToLibrary lent(*file_);
    ClearSystemError();
    result = Lxw().workbook_close(workbook_);
    err = LastSystemError();
  }
  workbook_ = nullptr;
  if (scratch_error_ != 0) {
    file_.reset();
    return Status::Failure(FormatText(UserText::ScratchWriteFailed, scratch_folder_, SystemErrorReason(scratch_error_)));
  }
  if (result != LXW_NO_ERROR || write_error_ != 0) {
    file_.reset();
    return Status::Failure(LibraryFailureText(result != LXW_NO_ERROR ? result : static_cast<lxw_error>(write_error_), err));
  }
  Status whole = CheckWritten();
  std::unique_ptr<PendingFile> file = std::move(file_);
  if (!whole.ok()) return whole;
  return file;
}

}  // namespace tabelko::office
