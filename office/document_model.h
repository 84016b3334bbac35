// The text of one document as a run of character positions, the way the
// word processor counts them: paragraphs end with a mark, table cells and
// rows with marks of their own, and the document with its final paragraph
// mark.  Text only ever grows at the end, so the model is an append-only
// list with running positions; no operation costs more as it grows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabelko::office {

/// The most columns a table of the word processor takes.
constexpr uint32_t kMaxTableColumns = 63;

class DocumentModel {
 public:
  struct Paragraph {
    uint64_t offset;  ///< of its UTF-8 text in text()
    uint32_t bytes;
  };
  struct Cell {
    uint64_t offset;
    uint32_t bytes;
    int16_t texture;  ///< tenths of a percent; 0 none
  };
  struct Table {
    uint64_t first_cell;
    uint32_t rows;
    uint32_t columns;
  };
  /// A paragraph or a table, in document order, with its first position.
  struct Block {
    bool is_table;
    uint32_t index;  ///< into paragraphs() or tables()
    int32_t start;
  };

  /// The position after the last character, the final mark included.
  int32_t End() const { return tail_start_ + tail_length_ + 1; }

  /// Inserts |text| just before the final paragraph mark; CR LF, CR and LF
  /// each end a paragraph.
  void InsertAtEnd(std::u16string_view text);

  /// Turns the paragraphs from the one holding |start| to the end, less the
  /// final mark, into a table whose rows are paragraphs and whose cells are
  /// their tab-separated parts.  The table's index, or -1 when there was no
  /// paragraph.  Throws AppError when |start| lies in a table or a row
  /// would have more than kMaxTableColumns cells.
  int32_t ConvertToTable(int32_t start);

  void SetFontHalfPoints(int half_points) { font_half_points_ = half_points; }
  int font_half_points() const { return font_half_points_; }
  void SetLandscape(bool landscape) { landscape_ = landscape; }
  bool landscape() const { return landscape_; }

  const std::string& text() const { return text_; }
  const std::vector<Block>& blocks() const { return blocks_; }
  const std::vector<Paragraph>& paragraphs() const { return paragraphs_; }
  const std::vector<Table>& tables() const { return tables_; }
  const std::vector<Cell>& cells() const { return cells_; }
  Cell& cell(uint64_t index) { return cells_[index]; }
  /// The text before the final paragraph mark that no paragraph mark ends.
  std::string_view tail() const { return std::string_view(text_).substr(tail_offset_); }

 private:
  void EndParagraph();
  void AppendToTail(std::u16string_view part);

  std::string text_;
  std::vector<Block> blocks_;
  std::vector<Paragraph> paragraphs_;
  std::vector<Table> tables_;
  std::vector<Cell> cells_;
  uint64_t tail_offset_ = 0;
  int32_t tail_start_ = 0;
  int32_t tail_length_ = 0;
  int font_half_points_ = 21;
  bool landscape_ = false;
};

}  // namespace tabelko::office
