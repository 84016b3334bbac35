// One workbook of the spreadsheet server with its single worksheet, streamed
// to an .xlsx file row by row: only the row being written is held, so memory
// stays flat however many rows arrive.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "office/cell_text.h"
#include "files/output_file.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace tabelko::office {

/// Stacked text, one character under the other.
constexpr int16_t kStackedRotation = 255;

/// RGB of entry |index| (1..56) of the classic spreadsheet palette.
uint32_t PaletteColor(int index);

class WorkbookFile {
 public:
  /// Writes into |file| when closed, keeping scratch data in |scratch_folder|.
  /// Without a file, Close reports why there is none.
  WorkbookFile(Result<std::unique_ptr<PendingFile>> file, const std::string& scratch_folder);
  /// Drops an unfinished workbook without writing it.
  ~WorkbookFile();
  WorkbookFile(const WorkbookFile&) = delete;
  WorkbookFile& operator=(const WorkbookFile&) = delete;

  // Cells are 1-based (row, column).  Rows arrive in ascending order; a row
  // before the one being written is refused (AppError).
  void SetValue(int32_t row, int32_t column, std::u16string_view text);
  void SetNumberFormat(int32_t row, int32_t column, std::u16string_view code);
  /// |color| 1..56 of the palette; 0 for no fill.
  void SetFill(int32_t row, int32_t column, int color);
  /// |rotation| in degrees (-90..90) or kStackedRotation.
  void SetCellRotation(int32_t row, int32_t column, int16_t rotation);
  void SetRowRotation(int32_t row, int16_t rotation);
  /// Fits the widths of columns |first|..|last| to their content so far.
  void AutoFit(int32_t first, int32_t last);

  /// Writes the file, checks what was written and hands it over, to be
  /// published.  Once only; later calls of any kind are refused.
  Result<std::unique_ptr<PendingFile>> Close();

 private:
  enum class Kind : uint8_t { None, Number, Text };
  struct Cell {
    int32_t column = 0;
    uint16_t number_format = 0;
    uint8_t fill = 0;
    bool has_rotation = false;
    int16_t rotation = 0;
    Kind kind = Kind::None;
    double number = 0;
    std::string utf8;  ///< a Text cell's value as the file holds it
    TextMeasure measure;  ///< of the value as given
  };

  Cell& At(int32_t row, int32_t column);
  void StartRow(int32_t row);
  void FlushRow();
  /// Writes a Text cell's |utf8| (escaped in place) into the row; an lxw_error.
  int WriteText(uint32_t row, uint16_t column, std::string& utf8, lxw_format* format);
  /// Keeps the first failed write to the library's row scratch file.
  void NoteScratchError();
  /// The written file read back against what was written into it.
  Status CheckWritten();
  uint16_t NumberFormatId(std::u16string_view code);
  uint16_t TypedFormatId(TypedKind kind);
  lxw_format* Format(uint16_t number_format, uint8_t fill, bool has_rotation, int16_t rotation);
  int CellWidth(const Cell& cell, bool stacked) const;
  /// Points a row needs for its turned text; 0 when it has none.
  double TurnedHeight() const;

  std::unique_ptr<PendingFile> file_;
  Status failure_;  ///< why there is no file_
  std::string scratch_folder_;
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  bool closed_ = false;

  int32_t row_ = 0;  ///< the row being written; 0 before the first
  bool row_has_rotation_ = false;
  int16_t row_rotation_ = 0;
  std::vector<Cell> cells_;  ///< of row_, by ascending column
  size_t cell_count_ = 0;    ///< cells_ in use; the rest keep their buffers

  std::vector<std::string> number_formats_{std::string()};
  std::unordered_map<std::u16string, uint16_t> number_format_ids_;
  std::array<uint16_t, kTypedKinds> typed_format_ids_{};  ///< 0 until first used
  std::unordered_map<uint64_t, lxw_format*> formats_;
  std::vector<uint16_t> widest_;  ///< per column, content flushed so far
  std::vector<uint16_t> fitted_;  ///< per column, 0 when not fitted
  std::string escaped_;           ///< scratch for EscapeXstring
  int write_error_ = 0;           ///< the first write the library refused (lxw_error)
  int scratch_error_ = 0;         ///< errno of the first write lost to the row scratch file
  /// What the library was given: rows that hold a cell or row formatting,
  /// cells, and the last cell.
  struct Written {
    uint64_t rows = 0;
    uint64_t cells = 0;
    int32_t last_row = 0;
    int32_t last_column = 0;
  } written_;
};

}  // namespace tabelko::office
