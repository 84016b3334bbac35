// Saves a document as WordprocessingML in a ZIP container: the document
// part made and deflated straight into the file as the model hands its
// blocks over, the small parts before it put in at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "office/document_model.h"
#include "platform/codepage.h"
#include "platform/status.h"
#include "office/zip_writer.h"

namespace tabelko::office {

/// The package of one document, written into the empty file |fd| (-1:
/// nowhere): the document part deflated into it as its blocks arrive, in
/// its place behind the small parts as they would be with the font size
/// |font_half_points| gives then.
class DocxStream final : public BlockSink {
 public:
  DocxStream(int fd, std::function<int()> font_half_points);

  Status Paragraph(std::string_view utf8) override;
  Status TableStart(uint32_t columns, bool landscape) override;
  Status TableRow(std::span<const std::string_view> cells, std::span<const int16_t> textures) override;
  Status TableLine(std::string_view line, uint32_t columns, bool& taken) override;
  Status TableEnd() override;

  /// Ends the document part with the section properties and makes the
  /// package whole, its styles in the font size |font_half_points| gives
  /// now; once, after the last block.  |progress| hears how far the
  /// package has got, in per cent.
  Status Close(bool landscape, const std::function<void(int percent)>& progress = nullptr);

  /// What the model has handed over so far: the blocks the document holds.
  struct Handed {
    uint64_t paragraphs = 0;  ///< outside tables
    uint64_t tables = 0, rows = 0, cells = 0;
  };
  const Handed& handed() const { return handed_; }

 private:
  /// Room for |most| bytes of XML after what is made.
  char* Room(size_t most);
  /// The XML is made up to |end| of the room; deflated once there is enough.
  Status Made(char* end);
  Status Add(std::string_view xml);
  /// A w:t element of |piece| (text without tabs), escaped a piece at a
  /// time when it is long.
  Status TextPiece(std::string_view piece);
  /// What PutCellParagraph writes, through TextPiece.
  Status CellParagraph(std::string_view text);
  Status Deflate();

  std::string buffer_;  ///< its first made_ bytes: XML not deflated yet
  size_t made_ = 0;
  std::function<int()> font_half_points_;
  StreamedPackage package_;
  Handed handed_;
};

/// Reads the .docx written into |fd| back: every part whole and
/// well-formed to its end, and the body holding the paragraphs, tables, rows
/// and cells |handed| over to its stream.  Else the damage found.
Status CheckDocx(const DocxStream::Handed& handed, int fd);

/// Appends |utf8| escaped for XML text, dropping what XML cannot hold;
/// plain runs are copied with |blocks| (tests hold every step to Bytes).
void AppendXmlText(std::string& out, std::string_view utf8, AsciiBlocks blocks = AsciiBlocks::Vector);

// The elements of the document and styles parts, each appended to |out|.

/// A paragraph of |text| in one run; a tab becomes <w:tab/>, and a piece
/// with a blank at either edge is marked xml:space="preserve" so that readers
/// keep the blank.  Empty text gives <w:p/>.
void AppendParagraph(std::string& out, std::string_view text);
/// Opens a bordered table of |columns| equal columns sharing |text_width|
/// twentieths of a point: its properties and grid.  The caller closes it.
void AppendTableStart(std::string& out, uint32_t columns, int text_width);
/// One row of a table: a cell for each of |cells| (the parts of a line
/// between its tabs: they hold none), shaded by |textures| (tenths of a
/// percent, one for each cell) unless that is empty.
void AppendTableRow(std::string& out, std::span<const std::string_view> cells, std::span<const int16_t> textures);
/// What AppendTableRow appends for the cells of |line| cut at its tabs
/// and padded with empty ones to |columns|, unshaded, made in one pass:
/// true.  False, |out| as it was, for a line with an empty cell, a cell
/// with a blank at either edge, or more than |columns| cells: those take
/// the cells' way.
bool AppendTableLine(std::string& out, std::string_view line, uint32_t columns);
/// The section properties: an A4 page, |landscape| or portrait, 2 cm margins.
void AppendSectionProperties(std::string& out, bool landscape);
/// The whole styles part: the defaults and the Normal styles in a font of
/// |half_points|.
std::string StylesPart(int half_points);

}  // namespace tabelko::office
