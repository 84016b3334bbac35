// The text of one document as a run of character positions, the way the
// word processor counts them: paragraphs end with a mark, table cells and
// rows with marks of their own, and the document with its final paragraph
// mark.  Text only ever grows at the end, so the model keeps running
// positions and no operation costs more as it grows.  Memory stays the same
// however long the document gets: the text that may still change waits in
// a spool on the disk, and each block (paragraph or table) that can no
// longer change is handed, in document order, to the model's sink.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"
#include "files/spool.h"

namespace tabelko::office {

/// The most columns a table of the word processor takes.
constexpr uint32_t kMaxTableColumns = 63;

/// Where a model hands its blocks once they can no longer change, in
/// document order.  A failure ends the document: it cannot be saved.
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  virtual Status Paragraph(std::string_view utf8) = 0;
  /// A table of |columns| equal columns across a page in |landscape| or
  /// portrait orientation; its rows follow, then TableEnd.
  virtual Status TableStart(uint32_t columns, bool landscape) = 0;
  /// One row: its cells' text and, unless empty, each cell's shading in
  /// tenths of a percent (0 for none).
  virtual Status TableRow(std::span<const std::string_view> cells, std::span<const int16_t> textures) = 0;
  /// Offered first for a row without shading: its |line|, the cells' text
  /// between tabs, in a table of |columns|.  |taken| false, nothing kept,
  /// when the sink would rather have the row cut into cells (the default).
  virtual Status TableLine(std::string_view /*line*/, uint32_t /*columns*/, bool& taken) {
    taken = false;
    return {};
  }
  virtual Status TableEnd() = 0;
};

/// How the model copies runs of plain text (ASCII without line ends) into
/// its UTF-8: a unit at a time, four in a machine word, or sixteen in vector
/// registers where the machine has SSE2 (elsewhere as Words).  Each keeps
/// the same text; tests hold every step to the first.
enum class TextBlocks { Units, Words, Vector };

class DocumentModel {
 public:
  /// A model whose waiting text is spooled in |spool_folder| (through
  /// buffers of |spool_buffer| bytes) and whose final blocks go to |sink|.
  DocumentModel(std::shared_ptr<BlockSink> sink, const std::string& spool_folder,
                size_t spool_buffer = Spool::kBufferBytes, TextBlocks blocks = TextBlocks::Vector);

  /// The position after the last character, the final mark included.
  int32_t End() const { return tail_start_ + tail_length_ + 1; }

  // The changes below throw AppError: the refusals of the real application,
  // the document's end (Finish) passed, and failures to write its text.

  /// Inserts |text| just before the final paragraph mark; CR LF, CR and LF
  /// each end a paragraph.  Refused, before any of it is kept, when a
  /// paragraph would have more than kMaxTableColumns tab-separated parts:
  /// no table could take it as a row.
  void InsertAtEnd(std::u16string_view text);

  /// Turns the paragraphs from the one holding |start| to the end, less the
  /// final mark, into a table whose rows are paragraphs and whose cells are
  /// their tab-separated parts, as wide as the page is now.  The table's id,
  /// or -1 when there was no paragraph.  Refused when |start| lies in a
  /// table or a row would have more than kMaxTableColumns cells.
  int32_t ConvertToTable(int32_t start);

  struct TableSize {
    uint32_t rows = 0;
    uint32_t columns = 0;
  };
  /// Of a table a TableHold keeps.
  TableSize SizeOf(int32_t table) const;
  /// Shading of cell |cell| (row by row from 0) of a held table, in tenths
  /// of a percent; 0 for none.
  int16_t Texture(int32_t table, uint64_t cell) const;
  void SetTexture(int32_t table, uint64_t cell, int16_t texture);

  /// Keeps a table open to changes while it lives: a table that no hold
  /// keeps is handed to the sink with the model's next change.  Letting go
  /// writes nothing.
  class TableHold {
   public:
    TableHold(DocumentModel& doc, int32_t table);
    ~TableHold();
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;

   private:
    DocumentModel& doc_;
    int32_t table_;
  };

  void SetFontHalfPoints(int half_points) { font_half_points_ = half_points; }
  int font_half_points() const { return font_half_points_; }
  void SetLandscape(bool landscape) { landscape_ = landscape; }
  bool landscape() const { return landscape_; }

  /// Hands every block still waiting to the sink, the last paragraph
  /// included: the document is whole, and later changes are refused.
  Status Finish();

 private:
  struct Table {
    uint32_t rows = 0;
    uint32_t columns = 0;
    bool landscape = false;
    int holds = 0;
    std::map<uint64_t, int16_t> shading;  ///< by cell; only those shaded
  };
  /// What waits in the spool before the open paragraphs, in order: a run
  /// of paragraphs (final: a table follows them), or a table.
  struct Pending {
    bool is_table;
    uint64_t paragraphs;  ///< of a run
    int32_t table;        ///< of a table
  };
  /// What the model remembers of an open paragraph it marks.
  struct Mark {
    int32_t start;
    uint64_t tabs_before;  ///< in the paragraphs before it
    uint64_t offset;       ///< of its text in the spool
  };

  /// Throws the refusal of a paragraph of |tabs| tabs if a table cannot
  /// take it.
  void RefuseTooWide(uint32_t tabs) const;
  /// Throws the refusal of the first paragraph too wide for a table that
  /// |text| would end or make.
  void RefuseTooWideIn(std::u16string_view text) const;
  /// Keeps |text| unless a paragraph would be too wide, copying its plain
  /// runs with |blocks|.
  template <TextBlocks blocks>
  void Keep(std::u16string_view text);
  /// Ends the tail paragraph; the next one's text starts at |next_offset| of the spool.
  void EndParagraph(uint64_t next_offset);
  /// Hands the waiting blocks that can no longer change to the sink.
  void HandOverFinal();
  Status HandOver(const Pending& block);
  Status HandOverParagraphs(uint64_t count);
  Status HandOverTable(const Table& table);
  /// Reads the next line of the spool at read_offset_ into |line|.
  Status NextLine(std::string_view& line);
  /// The open paragraph holding position |start|, and into |mark| what
  /// a mark of it would hold.
  uint64_t ParagraphAt(int32_t start, Mark& mark);
  /// Throws the failure to write the document when there is one.
  void Check(Status status);
  void ExpectOpen() const;

  std::shared_ptr<BlockSink> sink_;
  Spool text_;  ///< paragraphs not handed over, each ended by '\n'; then the tail
  std::vector<Mark> marks_;  ///< of open paragraphs kMarkEvery apart, from the first
  std::vector<Pending> pending_;
  size_t pending_first_ = 0;  ///< pending_ before it are handed over
  std::map<int32_t, Table> tables_;  ///< converted and not handed over
  int32_t next_table_ = 0;

  // Ended paragraphs are numbered from 0; those from open_first_ on follow
  // the last table, so a conversion can still take them.
  uint64_t paragraphs_ = 0;
  uint64_t tabs_ = 0;  ///< in all ended paragraphs
  uint64_t open_first_ = 0;
  int32_t open_start_ = 0;
  /// The open paragraphs with more tabs than every later one, in order:
  /// the first from a paragraph on has the most tabs of any from there.
  std::vector<std::pair<uint64_t, uint32_t>> most_tabs_;

  uint64_t read_offset_ = 0;  ///< in text_: the first byte not handed over
  std::string read_buffer_;
  size_t read_at_ = 0, read_end_ = 0;  ///< the unread part of read_buffer_
  uint64_t tail_offset_ = 0;  ///< in text_
  int32_t tail_start_ = 0;
  int32_t tail_length_ = 0;
  uint32_t tail_tabs_ = 0;
  std::string utf8_;  ///< scratch
  /// Where the paragraphs of a text converted whole end in utf8_, with
  /// their units and tabs before the end: scratch.
  struct ParagraphEnd {
    size_t at;
    int32_t units;
    uint32_t tabs;
  };
  std::vector<ParagraphEnd> ends_;
  TextBlocks blocks_;

  int font_half_points_ = 21;
  bool landscape_ = false;
  bool finished_ = false;
  Status failure_;
};

}  // namespace tabelko::office
