#include "office/docx_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "office/archive_check.h"

namespace tabelko::office {

namespace {

// A4 in twentieths of a point, with 2 cm margins.
constexpr int kA4Short = 11906;
constexpr int kA4Long = 16838;
constexpr int kMargin = 1134;
constexpr size_t kFlushAt = 1 << 17;
// Text past this is escaped a piece at a time, so that a long paragraph or
// cell needs no room of its own size.
constexpr size_t kPieceBytes = 1 << 16;

// The document's fonts, as Word's Japanese edition sets them since 2016:
// 游明朝 (Yu Mincho) for Latin and East Asian text alike, so that digits and
// kana come from one family.  A reader without it substitutes one font for
// both.
constexpr char kRunFonts[] =
    "<w:rFonts w:ascii=\"\u6E38\u660E\u671D\" w:eastAsia=\"\u6E38\u660E\u671D\" w:hAnsi=\"\u6E38\u660E\u671D\"/>";

constexpr char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(</Types>)";

constexpr char kPackageRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

constexpr char kDocumentRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

constexpr char kBorders[] =
    R"(<w:tblBorders>)"
    R"(<w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(</w:tblBorders>)";

// The w:shd value for a texture in tenths of a percent; null for none.
const char* ShadingValue(int16_t texture) {
  switch (texture) {
    case 1000: return "solid";
    case 50: return "pct5";
    case 100: return "pct10";
    case 125: return "pct12";
    case 150: return "pct15";
    case 200: return "pct20";
    case 250: return "pct25";
    case 300: return "pct30";
    case 350: return "pct35";
    case 375: return "pct37";
    case 400: return "pct40";
    case 450: return "pct45";
    case 500: return "pct50";
    case 550: return "pct55";
    case 600: return "pct60";
    case 625: return "pct62";
    case 650: return "pct65";
    case 700: return "pct70";
    case 750: return "pct75";
    case 800: return "pct80";
    case 850: return "pct85";
    case 875: return "pct87";
    case 900: return "pct90";
    case 950: return "pct95";
  }
  return nullptr;
}

// The longest a byte of text gets in XML: "&amp;".
constexpr size_t kMostPerByte = 5;

// The elements are written straight into room made beforehand at the end
// of the part: every piece of a row would otherwise check for room again.

// Runs |put| on room for |most| bytes at the end of |out|; keeps what it
// wrote up to the end it returns.
template <class Put>
void AppendAtMost(std::string& out, size_t most, Put put) {
  const size_t old = out.size();
  out.resize(old + most);
  char* end = put(out.data() + old);
  out.resize(static_cast<size_t>(end - out.data()));
}

template <size_t N>
char* PutLiteral(char* at, const char (&literal)[N]) {
  std::memcpy(at, literal, N - 1);
  return at + N - 1;
}

char* Put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Bytes that XML text can take as they are.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 256; ++c) plain[c] = c != '&' && c != '<' && c != '>' && c != 0xEF;
  plain['\t'] = plain['\n'] = plain['\r'] = true;
  return plain;
}();

// Bit 7 of each byte of |w| that is zero, and of no other.
constexpr uint64_t ZeroBytes(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((w & kLow7) + kLow7) | w) & ~kLow7;
}

// True when any byte of the eight in |w| is not plain in XML text as it
// stands: a control character, '&', '<', '>', or 0xEF (which may start
// U+FFFE or U+FFFF).  Tab and line ends are caught too; a byte step takes them.
constexpr bool AnyToEscape(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  return (ZeroBytes(w & (kOnes * 0xE0)) | ZeroBytes(w ^ (kOnes * '&')) | ZeroBytes(w ^ (kOnes * '<')) |
          ZeroBytes(w ^ (kOnes * '>')) | ZeroBytes(w ^ (kOnes * 0xEF))) != 0;
}

#if defined(__SSE2__)
// The mask of the sixteen |bytes| that are not plain in XML text as they
// stand (see AnyToEscape).
inline unsigned EscapeMask(__m128i bytes) {
  const __m128i plain_range = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x20)), bytes);
  const __m128i marks = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<'))),
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')),
                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xEF)))));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(plain_range, _mm_set1_epi8(-1))) |
                               _mm_movemask_epi8(marks));
}

// Copies the sixteen bytes at |p| to |at|; the mask of those to look at.
inline unsigned CopyXmlSixteen(const char* p, char* at) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
  return EscapeMask(bytes);
}
#endif

// True when any byte of the text that |head| and |tail| (two words of it,
// which may overlap) hold is not plain as it stands.  One vector test where
// the machine has SSE2 costs a third of the two word tests.
inline bool AnyToEscapeIn(uint64_t head, uint64_t tail) {
#if defined(__SSE2__)
  return EscapeMask(_mm_set_epi64x(static_cast<int64_t>(tail), static_cast<int64_t>(head))) != 0;
#else
  return AnyToEscape(head) || AnyToEscape(tail);
#endif
}

// The byte at |i| of |utf8| as XML text at |at|; |i| goes past what it took.
inline char* PutXmlByte(char* at, std::string_view utf8, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(utf8[i++]);
  if (kPlainBytes[c]) {
    *at++ = static_cast<char>(c);
  } else if (c == '&') {
    at = PutLiteral(at, "&amp;");
  } else if (c == '<') {
    at = PutLiteral(at, "&lt;");
  } else if (c == '>') {
    at = PutLiteral(at, "&gt;");
  } else if (c == 0xEF) {
    if (i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i]) == 0xBF &&
        (static_cast<unsigned char>(utf8[i + 1]) & 0xFE) == 0xBE) {
      i += 2;  // U+FFFE, U+FFFF
    } else {
      *at++ = static_cast<char>(c);
    }
  }
  // Other control characters are dropped.
  return at;
}

// |utf8| escaped for XML text, what XML cannot hold dropped: at most
// kMostPerByte bytes for each of its bytes.  Blocks whose bytes all stay
// as they are go at once (there is room: a block is never longer than the
// text left); a byte that needs a look stops a block, and byte steps take
// it before the blocks go on.
template <AsciiBlocks blocks>
char* PutXmlTextBy(char* at, std::string_view utf8) {
  const size_t n = utf8.size();
  size_t i = 0;
  if constexpr (blocks != AsciiBlocks::Bytes) {
    while (n - i >= 8) {
      size_t bytes_to = i + 8;  // the byte steps' end
#if defined(__SSE2__)
      if (blocks == AsciiBlocks::Vector && n - i >= 16) {
        const unsigned stops = CopyXmlSixteen(utf8.data() + i, at);
        const size_t plain = stops == 0 ? 16 : static_cast<size_t>(std::countr_zero(stops));
        i += plain;
        at += plain;
        if (stops == 0) continue;
        bytes_to = i + 1;
      } else
#endif
      {
        uint64_t w;
        std::memcpy(&w, utf8.data() + i, sizeof w);
        if (!AnyToEscape(w)) {
          std::memcpy(at, &w, sizeof w);
          i += 8;
          at += 8;
          continue;
        }
      }
      while (i < bytes_to) at = PutXmlByte(at, utf8, i);
    }
  }
  while (i < n) at = PutXmlByte(at, utf8, i);
  return at;
}

// Most cells are shorter than a vector: their bytes are taken where the
// row is made, with no call.  From four bytes on, two words that overlap
// hold them all (nothing is read past the text); when neither holds a
// byte to look at, both are copied.
inline char* PutXmlText(char* at, std::string_view utf8) {
  const size_t n = utf8.size();
  const char* const p = utf8.data();
  if (n >= 16) return PutXmlTextBy<kBestAsciiBlocks>(at, utf8);
  if (n >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, p, sizeof head);
    std::memcpy(&tail, p + n - sizeof tail, sizeof tail);
    if (AnyToEscapeIn(head, tail)) return PutXmlTextBy<kBestAsciiBlocks>(at, utf8);
    std::memcpy(at, &head, sizeof head);
    std::memcpy(at + n - sizeof tail, &tail, sizeof tail);
    return at + n;
  }
  if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, p, sizeof head);
    std::memcpy(&tail, p + n - sizeof tail, sizeof tail);
    const uint64_t both = head | uint64_t{tail} << 32;
    if (!AnyToEscapeIn(both, both)) {
      std::memcpy(at, &head, sizeof head);
      std::memcpy(at + n - sizeof tail, &tail, sizeof tail);
      return at + n;
    }
  }
  for (size_t i = 0; i < n;) at = PutXmlByte(at, utf8, i);
  return at;
}

// The most PutParagraph writes for |text|.
size_t ParagraphBound(std::string_view text) {
  const size_t tabs = static_cast<size_t>(std::count(text.begin(), text.end(), '\t'));
  return kMostPerByte * text.size() + 40 * tabs + 64;
}

// A piece of text without tabs, marked to keep blanks at its edges.
char* PutTextPiece(char* at, std::string_view piece) {
  const bool edge_blank = piece.front() == ' ' || piece.back() == ' ';
  at = edge_blank ? PutLiteral(at, R"(<w:t xml:space="preserve">)") : PutLiteral(at, "<w:t>");
  at = PutXmlText(at, piece);
  return PutLiteral(at, "</w:t>");
}

char* PutParagraph(char* at, std::string_view text) {
  if (text.empty()) return PutLiteral(at, "<w:p/>");
  at = PutLiteral(at, "<w:p><w:r>");
  size_t from = 0;
  while (true) {
    size_t tab = text.find('\t', from);
    std::string_view part = text.substr(from, tab == std::string_view::npos ? tab : tab - from);
    if (!part.empty()) at = PutTextPiece(at, part);
    if (tab == std::string_view::npos) break;
    at = PutLiteral(at, "<w:tab/>");
    from = tab + 1;
  }
  return PutLiteral(at, "</w:r></w:p>");
}

// A cell's paragraph: what PutParagraph writes for text without tabs.
char* PutCellParagraph(char* at, std::string_view text) {
  if (text.empty()) return PutLiteral(at, "<w:p/>");
  at = PutLiteral(at, "<w:p><w:r>");
  at = PutTextPiece(at, text);
  return PutLiteral(at, "</w:r></w:p>");
}

// The most PutTableRow writes for |cells|.
size_t TableRowBound(std::span<const std::string_view> cells) {
  size_t most = 16;
  // The cell, its shading and its paragraph.
  for (std::string_view cell : cells) most += kMostPerByte * cell.size() + 160;
  return most;
}

// The most PutCellStart writes.
constexpr size_t kCellStartBound = 96;

// A cell's start tag and properties.  Cells take their widths from the grid;
// only shaded cells need properties.
char* PutCellStart(char* at, std::span<const int16_t> textures, size_t c) {
  at = PutLiteral(at, "<w:tc>");
  if (const char* shading = textures.empty() ? nullptr : ShadingValue(textures[c])) {
    at = PutLiteral(at, R"(<w:tcPr><w:shd w:val=")");
    at = Put(at, shading);
    at = PutLiteral(at, R"(" w:color="auto" w:fill="auto"/></w:tcPr>)");
  }
  return at;
}

char* PutTableRow(char* at, std::span<const std::string_view> cells, std::span<const int16_t> textures) {
  at = PutLiteral(at, "<w:tr>");
  for (size_t c = 0; c < cells.size(); ++c) {
    // Most cells: unshaded, with text and no blank at its edges; their
    // tags go in two pieces.
    const std::string_view text = cells[c];
    if (textures.empty() && !text.empty() && text.front() != ' ' && text.back() != ' ') {
      at = PutLiteral(at, "<w:tc><w:p><w:r><w:t>");
      at = PutXmlText(at, text);
      at = PutLiteral(at, "</w:t></w:r></w:p></w:tc>");
      continue;
    }
    at = PutCellStart(at, textures, c);
    at = PutCellParagraph(at, cells[c]);
    at = PutLiteral(at, "</w:tc>");
  }
  return PutLiteral(at, "</w:tr>");
}

// The most PutTableLine writes for |line| in a table of |columns|.
size_t TableLineBound(std::string_view line, uint32_t columns) {
  return kMostPerByte * line.size() + 64 * size_t{columns} + 80;
}

// One of the line's bytes that needs a look, at |i|: a tab ends a cell and
// starts the next, other bytes are escaped.  Null when the cell ending or
// the one starting is empty or has a blank at its edge, or when the cells
// would be more than |columns|.
inline char* PutLineStop(char* at, std::string_view line, size_t& i, uint32_t& cells, uint32_t columns) {
  if (line[i] != '\t') return PutXmlByte(at, line, i);
  // The line neither starts nor ends with a tab or a blank: both sides are there.
  if (line[i - 1] == ' ' || line[i + 1] == ' ' || line[i + 1] == '\t' || ++cells > columns) return nullptr;
  ++i;
  return PutLiteral(at, "</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>");
}

// What PutTableRow writes for the cells of |line| (see AppendTableLine);
// null when it takes the cells' way.  The text goes sixteen bytes at a time
// where the machine has SSE2; the bytes that stop a block are looked at one
// by one.
char* PutTableLine(char* at, std::string_view line, uint32_t columns) {
  const size_t n = line.size();
  if (n == 0 || line.front() == ' ' || line.front() == '\t' || line.back() == ' ' || line.back() == '\t') {
    return nullptr;
  }
  uint32_t cells = 1;
  at = PutLiteral(at, "<w:tr><w:tc><w:p><w:r><w:t>");
  size_t i = 0;
#if defined(__SSE2__)
  constexpr size_t kCellBreak = sizeof("</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>") - 1;
  while (n - i >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
    unsigned stops = EscapeMask(bytes);
    const unsigned tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))));
    // Each tab of the block in turn: the block is stored again where its
    // bytes after the tab belong, and the cell break written over the bytes
    // before them (it is longer than a block).
    for (; stops != 0 && (tabs & stops & (0u - stops)) != 0; stops &= stops - 1) {
      const size_t k = static_cast<size_t>(std::countr_zero(stops));
      if (line[i + k - 1] == ' ' || line[i + k + 1] == ' ' || line[i + k + 1] == '\t' || ++cells > columns) {
        return nullptr;
      }
      char* const cell_break = at + k;
      at = cell_break + kCellBreak - (k + 1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
      PutLiteral(cell_break, "</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>");
    }
    if (stops == 0) {
      i += 16;
      at += 16;
      continue;
    }
    const size_t plain = static_cast<size_t>(std::countr_zero(stops));
    i += plain;
    at += plain;
    if ((at = PutLineStop(at, line, i, cells, columns)) == nullptr) return nullptr;
  }
#endif
  while (i < n) {
    if (kPlainBytes[static_cast<unsigned char>(line[i])] && line[i] != '\t') {
      *at++ = line[i++];
    } else if ((at = PutLineStop(at, line, i, cells, columns)) == nullptr) {
      return nullptr;
    }
  }
  at = PutLiteral(at, "</w:t></w:r></w:p></w:tc>");
  for (; cells < columns; ++cells) at = PutLiteral(at, "<w:tc><w:p/></w:tc>");
  return PutLiteral(at, "</w:tr>");
}

}  // namespace

bool AppendTableLine(std::string& out, std::string_view line, uint32_t columns) {
  const size_t old = out.size();
  out.resize(old + TableLineBound(line, columns));
  char* end = PutTableLine(out.data() + old, line, columns);
  out.resize(end == nullptr ? old : static_cast<size_t>(end - out.data()));
  return end != nullptr;
}

void AppendParagraph(std::string& out, std::string_view text) {
  AppendAtMost(out, ParagraphBound(text), [text](char* at) { return PutParagraph(at, text); });
}

void AppendTableStart(std::string& out, uint32_t columns, int text_width) {
  std::string width = std::to_string(text_width / static_cast<int>(columns));
  out += R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/>)";
  out += kBorders;
  out += R"(<w:tblLayout w:type="fixed"/><w:tblLook w:val="0000"/></w:tblPr><w:tblGrid>)";
  for (uint32_t c = 0; c < columns; ++c) out += R"(<w:gridCol w:w=")" + width + R"("/>)";
  out += "</w:tblGrid>";
}

void AppendTableRow(std::string& out, std::span<const std::string_view> cells, std::span<const int16_t> textures) {
  AppendAtMost(out, TableRowBound(cells), [&](char* at) { return PutTableRow(at, cells, textures); });
}

void AppendSectionProperties(std::string& out, bool landscape) {
  const int page_width = landscape ? kA4Long : kA4Short;
  const int page_height = landscape ? kA4Short : kA4Long;
  out += R"(<w:sectPr><w:pgSz w:w=")" + std::to_string(page_width) + R"(" w:h=")" +
         std::to_string(page_height) + '"';
  if (landscape) out += R"( w:orient="landscape")";
  std::string margin = std::to_string(kMargin);
  out += R"(/><w:pgMar w:top=")" + margin + R"(" w:right=")" + margin + R"(" w:bottom=")" + margin +
         R"(" w:left=")" + margin + R"(" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>)";
}

std::string StylesPart(int half_points) {
  std::string size = std::to_string(half_points);
  std::string run = std::string("<w:rPr>") + kRunFonts + R"(<w:sz w:val=")" + size + R"("/><w:szCs w:val=")" +
                    size + R"("/><w:lang w:val="en-US" w:eastAsia="ja-JP"/></w:rPr>)";
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\n" +
         R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)" +
         R"(<w:docDefaults><w:rPrDefault>)" + run + R"(</w:rPrDefault>)" +
         R"(<w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)" +
         R"(</w:docDefaults>)" +
         R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>)" +
         run + R"(</w:style>)" +
         R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>)"
         R"(<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>)"
         R"(<w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/>)"
         R"(</w:tblCellMar></w:tblPr></w:style>)" +
         R"(</w:styles>)";
}

void AppendXmlText(std::string& out, std::string_view utf8, AsciiBlocks blocks) {
  AppendAtMost(out, kMostPerByte * utf8.size(), [utf8, blocks](char* at) {
    switch (blocks) {
      case AsciiBlocks::Bytes: return PutXmlTextBy<AsciiBlocks::Bytes>(at, utf8);
      case AsciiBlocks::Words: return PutXmlTextBy<AsciiBlocks::Words>(at, utf8);
      case AsciiBlocks::Vector: break;
    }
    return PutXmlTextBy<AsciiBlocks::Vector>(at, utf8);
  });
}

DocxStream::DocxStream(int fd, std::function<int()> font_half_points)
    : font_half_points_(std::move(font_half_points)),
      package_(fd, "word/document.xml", [this](ZipWriter& zip) {
        Status added = zip.Add("[Content_Types].xml", kContentTypes);
        if (added.ok()) added = zip.Add("_rels/.rels", kPackageRels);
        if (added.ok()) added = zip.Add("word/_rels/document.xml.rels", kDocumentRels);
        if (added.ok()) added = zip.Add("word/styles.xml", StylesPart(font_half_points_()));
        return added;
      }) {
  constexpr std::string_view kStart =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
      "\n"
      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
  made_ = static_cast<size_t>(Put(Room(kStart.size()), kStart) - buffer_.data());
}

char* DocxStream::Room(size_t most) {
  // The buffer keeps its size between deflates, so it is filled with zeros
  // only as often as it grows.
  if (made_ + most > buffer_.size()) buffer_.resize(std::max(made_ + most, kFlushAt + kFlushAt / 4));
  return buffer_.data() + made_;
}

Status DocxStream::Made(char* end) {
  made_ = static_cast<size_t>(end - buffer_.data());
  if (made_ < kFlushAt) return {};
  return Deflate();
}

Status DocxStream::Deflate() {
  Status written = package_.Write(std::string_view(buffer_.data(), made_));
  made_ = 0;
  return written;
}

Status DocxStream::Add(std::string_view xml) { return Made(Put(Room(xml.size()), xml)); }

Status DocxStream::Paragraph(std::string_view utf8) {
  ++handed_.paragraphs;
  const size_t most = ParagraphBound(utf8);
  if (most <= kFlushAt) return Made(PutParagraph(Room(most), utf8));
  // What PutParagraph writes, made a piece at a time.
  Status made = Add("<w:p><w:r>");
  for (size_t from = 0; made.ok();) {
    const size_t tab = utf8.find('\t', from);
    const std::string_view part = utf8.substr(from, tab == std::string_view::npos ? tab : tab - from);
    if (!part.empty()) made = TextPiece(part);
    if (!made.ok() || tab == std::string_view::npos) break;
    made = Add("<w:tab/>");
    from = tab + 1;
  }
  return made.ok() ? Add("</w:r></w:p>") : made;
}

Status DocxStream::CellParagraph(std::string_view text) {
  if (text.empty()) return Add("<w:p/>");
  Status made = Add("<w:p><w:r>");
  if (made.ok()) made = TextPiece(text);
  return made.ok() ? Add("</w:r></w:p>") : made;
}

Status DocxStream::TextPiece(std::string_view piece) {
  const size_t most = kMostPerByte * piece.size() + 64;
  if (most <= kFlushAt) return Made(PutTextPiece(Room(most), piece));
  const bool edge_blank = piece.front() == ' ' || piece.back() == ' ';
  Status made = Add(edge_blank ? R"(<w:t xml:space="preserve">)" : "<w:t>");
  while (made.ok() && !piece.empty()) {
    size_t cut = std::min(piece.size(), kPieceBytes);
    // Never inside a character: U+FFFE and U+FFFF are known by all three bytes.
    while (cut < piece.size() && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80) --cut;
    made = Made(PutXmlText(Room(kMostPerByte * cut), piece.substr(0, cut)));
    piece.remove_prefix(cut);
  }
  return made.ok() ? Add("</w:t>") : made;
}

Status DocxStream::TableStart(uint32_t columns, bool landscape) {
  ++handed_.tables;
  std::string start;
  AppendTableStart(start, columns, (landscape ? kA4Long : kA4Short) - 2 * kMargin);
  return Add(start);
}

Status DocxStream::TableRow(std::span<const std::string_view> cells, std::span<const int16_t> textures) {
  ++handed_.rows;
  handed_.cells += cells.size();
  const size_t most = TableRowBound(cells);
  if (most <= kFlushAt) return Made(PutTableRow(Room(most), cells, textures));
  // What PutTableRow writes, made a piece at a time.
  Status made = Add("<w:tr>");
  for (size_t c = 0; made.ok() && c < cells.size(); ++c) {
    made = Made(PutCellStart(Room(kCellStartBound), textures, c));
    if (made.ok()) made = CellParagraph(cells[c]);
    if (made.ok()) made = Add("</w:tc>");
  }
  return made.ok() ? Add("</w:tr>") : made;
}

Status DocxStream::TableLine(std::string_view line, uint32_t columns, bool& taken) {
  taken = false;
  const size_t most = TableLineBound(line, columns);
  if (most > kFlushAt) return {};
  char* end = PutTableLine(Room(most), line, columns);
  if (end == nullptr) return {};
  taken = true;
  ++handed_.rows;
  handed_.cells += columns;
  return Made(end);
}

Status DocxStream::TableEnd() { return Add("</w:tbl>"); }

Status DocxStream::Close(bool landscape, const std::function<void(int percent)>& progress) {
  std::string end;
  AppendSectionProperties(end, landscape);
  end += "</w:body></w:document>";
  Status done = Add(end);
  if (done.ok()) done = Deflate();
  return done.ok() ? package_.Finish(progress) : done;
}

Status CheckDocx(const DocxStream::Handed& handed, int fd) {
  static constexpr std::string_view kParts[] = {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                                                "word/styles.xml", "word/document.xml"};
  // Every table cell holds one paragraph.
  PartExpectation body{.part = "word/document.xml",
                       .counts = {{"w:p", handed.paragraphs + handed.cells},
                                  {"w:tbl", handed.tables},
                                  {"w:tr", handed.rows},
                                  {"w:tc", handed.cells}}};
  return VerifyArchive(fd, kParts, {&body, 1});
}

}  // namespace tabelko::office
