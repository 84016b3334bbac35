#include "office/document_model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "office/dispatch.h"
#include "platform/codepage.h"

namespace tabelko::office {

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();
constexpr size_t kReadBytes = 1 << 17;
// Bytes past every line the spool is read into that can be read (their
// values do not matter): a vector load at the line's last bytes stays in
// the buffer.
constexpr size_t kReadSlack = 16;
// Of the open paragraphs every kMarkEvery-th is marked in memory, and a
// conversion measures the text of the others after the mark before its
// start, through a buffer of kMeasureBytes.
constexpr uint64_t kMarkEvery = 1024;
constexpr size_t kMeasureBytes = 1 << 16;
// The most UTF-8 a text is converted into before the spool takes it, so
// that a long text needs no copy of its own size.
constexpr size_t kConvertBytes = 1 << 18;

AppError TooLong() { return Refusal(UserText::DocumentTooLong); }

// Four units of |text| that are ASCII and neither CR nor LF (most text)
// copied to |out| as four bytes at once; their tabs, or -1 (nothing
// copied) for any other four.
int PlainFour(const char16_t* text, char* out) {
  if constexpr (std::endian::native != std::endian::little) return -1;
  constexpr uint64_t kOnes = 0x0001000100010001ull;
  constexpr uint64_t kTop = kOnes << 15;  // bit 15 of each unit
  uint64_t w;
  std::memcpy(&w, text, sizeof w);
  if (w & (kOnes * 0xFF80)) return -1;
  // With bit 15 set first, a subtraction borrows from a unit's own bit 15
  // alone: that bit ends clear exactly where the unit was below the number.
  const uint64_t controls = ~((w | kTop) - kOnes * 0x20) & kTop;
  const uint64_t tabs = ~(((w ^ (kOnes * '\t')) | kTop) - kOnes) & kTop;
  if (controls != tabs) return -1;
  const uint32_t bytes = static_cast<uint32_t>((w & 0xFF) | ((w >> 8) & 0xFF00) | ((w >> 16) & 0xFF0000) |
                                               ((w >> 24) & 0xFF000000));
  std::memcpy(out, &bytes, sizeof bytes);
  // The four flags summed in the top unit (no popcount instruction needed).
  return static_cast<int>(((tabs >> 15) * kOnes) >> 48);
}

// The bits set in |bits| (below 2^16), with no instruction that not every
// machine has.
inline uint32_t CountBits16(unsigned bits) {
  bits = bits - ((bits >> 1) & 0x5555);
  bits = (bits & 0x3333) + ((bits >> 2) & 0x3333);
  bits = (bits + (bits >> 4)) & 0x0F0F;
  return (bits + (bits >> 8)) & 0x1F;
}

// Copies the run of plain units (ASCII, neither CR nor LF) at |text|, at
// most |n| of them, to |out| as bytes and adds its tabs to |tabs|; returns
// its length.  A block step may write bytes past the run, never past |n|.
template <TextBlocks blocks>
size_t CopyPlain(const char16_t* text, size_t n, char* out, uint32_t& tabs) {
  size_t i = 0;
  if constexpr (blocks == TextBlocks::Vector) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), tab = _mm_set1_epi8('\t');
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
      // The packs saturate as signed 16-bit numbers: ASCII units come through
      // as their bytes; the others are told apart by their bits from 7 up.
      const __m128i bytes = _mm_packus_epi16(low, high);
      const __m128i wide = _mm_packus_epi16(_mm_srli_epi16(low, 7), _mm_srli_epi16(high, 7));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
      const unsigned stops = (~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(wide, zero))) & 0xFFFF) |
                             static_cast<unsigned>(_mm_movemask_epi8(ends));
      const unsigned tab_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tab)));
      if (stops != 0) {
        const int plain = std::countr_zero(stops);
        tabs += CountBits16(tab_bits & ((1u << plain) - 1));
        return i + static_cast<size_t>(plain);
      }
      tabs += CountBits16(tab_bits);
    }
#endif
  }
  if constexpr (blocks != TextBlocks::Units) {
    for (int in_four; i + 4 <= n && (in_four = PlainFour(text + i, out + i)) >= 0; i += 4) {
      tabs += static_cast<uint32_t>(in_four);
    }
  }
  for (; i < n; ++i) {
    const char16_t c = text[i];
    if (c >= 0x80 || c == u'\r' || c == u'\n') break;
    tabs += c == u'\t';
    out[i] = static_cast<char>(c);
  }
  return i;
}

// The tabs in |text|.
uint64_t CountTabs(std::u16string_view text) {
  size_t i = 0;
  uint64_t tabs = 0;
#if defined(__SSE2__)
  // Each lane counts its tabs as -1s, and is summed before it could wrap.
  const __m128i tab = _mm_set1_epi16('\t');
  while (i + 8 <= text.size()) {
    __m128i counts = _mm_setzero_si128();
    for (size_t blocks = 0; blocks < 0x7FFF && i + 8 <= text.size(); ++blocks, i += 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      counts = _mm_add_epi16(counts, _mm_cmpeq_epi16(units, tab));
    }
    int32_t sums[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), _mm_madd_epi16(counts, _mm_set1_epi16(-1)));
    tabs += static_cast<uint64_t>(int64_t{sums[0]} + sums[1] + sums[2] + sums[3]);
  }
#endif
  return tabs + static_cast<uint64_t>(std::count(text.begin() + static_cast<ptrdiff_t>(i), text.end(), u'\t'));
}

// Cuts |line| at its tabs into |cells|, at most |columns| of them (the
// last keeps any tabs beyond); how many.  Sixteen or eight bytes are
// tested at once as |blocks| allows; kReadSlack bytes past |line| must be
// readable, so that its last piece is tested in one vector too.
template <TextBlocks blocks>
size_t CutAtTabs(std::string_view line, std::span<std::string_view> cells, size_t columns) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kLow7 = kOnes * 0x7F;
  size_t made = 0, from = 0, i = 0;
  auto cut = [&](size_t tab) {
    cells[made++] = std::string_view(line.data() + from, tab - from);
    from = tab + 1;
  };
#if defined(__SSE2__)
  if constexpr (blocks == TextBlocks::Vector) {
    const __m128i tab = _mm_set1_epi8('\t');
    for (; i < line.size() && made + 1 < columns; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i));
      const unsigned in_line = line.size() - i >= 16 ? 0xFFFFu : (1u << (line.size() - i)) - 1;
      unsigned tabs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tab))) & in_line;
      for (; tabs != 0 && made + 1 < columns; tabs &= tabs - 1) cut(i + static_cast<size_t>(std::countr_zero(tabs)));
      if (tabs != 0) break;  // the last cell takes the rest
    }
  }
#endif
  if constexpr (blocks != TextBlocks::Units && std::endian::native == std::endian::little) {
    for (; i + 8 <= line.size() && made + 1 < columns; i += 8) {
      uint64_t w;
      std::memcpy(&w, line.data() + i, sizeof w);
      const uint64_t x = w ^ (kOnes * '\t');
      // Bit 7 of each byte that was a tab, and of no other.
      uint64_t tabs = ~(((x & kLow7) + kLow7) | x) & (kOnes * 0x80);
      for (; tabs != 0 && made + 1 < columns; tabs &= tabs - 1) cut(i + static_cast<size_t>(std::countr_zero(tabs)) / 8);
      if (tabs != 0) break;  // the last cell takes the rest
    }
  }
  for (; i < line.size() && made + 1 < columns; ++i) {
    if (line[i] == '\t') cut(i);
  }
  cells[made++] = line.substr(from);
  return made;
}

}  // namespace

DocumentModel::DocumentModel(std::shared_ptr<BlockSink> sink, const std::string& spool_folder, size_t spool_buffer,
                             TextBlocks blocks)
    : sink_(std::move(sink)), text_(spool_folder, spool_buffer), blocks_(blocks) {}

DocumentModel::TableHold::TableHold(DocumentModel& doc, int32_t table) : doc_(doc), table_(table) {
  if (auto it = doc_.tables_.find(table_); it != doc_.tables_.end()) ++it->second.holds;
}

DocumentModel::TableHold::~TableHold() {
  if (auto it = doc_.tables_.find(table_); it != doc_.tables_.end()) --it->second.holds;
}

void DocumentModel::Check(Status status) {
  if (status.ok()) return;
  if (failure_.ok()) failure_ = status;
  throw Refusal(UserText::DocumentWriteFailed, failure_.reason());
}

void DocumentModel::ExpectOpen() const {
  if (finished_) throw Refusal(UserText::DocumentClosed);
  // A document that could not be written refuses every change.
  if (!failure_.ok()) throw Refusal(UserText::DocumentWriteFailed, failure_.reason());
}

void DocumentModel::EndParagraph(uint64_t next_offset) {
  if ((paragraphs_ - open_first_) % kMarkEvery == 0) marks_.push_back({tail_start_, tabs_, tail_offset_});
  while (!most_tabs_.empty() && most_tabs_.back().second <= tail_tabs_) most_tabs_.pop_back();
  most_tabs_.emplace_back(paragraphs_, tail_tabs_);
  ++paragraphs_;
  tabs_ += tail_tabs_;
  tail_start_ += tail_length_ + 1;
  tail_length_ = 0;
  tail_tabs_ = 0;
  tail_offset_ = next_offset;
}

void DocumentModel::RefuseTooWideIn(std::u16string_view text) const {
  // Too few units, or too few tabs in all, for any paragraph to be too wide.
  if (uint64_t{tail_tabs_} + text.size() < kMaxTableColumns) return;
  if (tail_tabs_ + CountTabs(text) < kMaxTableColumns) return;
  uint64_t tabs = tail_tabs_;
  auto check = [&tabs] {
    if (tabs >= kMaxTableColumns) throw Refusal(UserText::TableTooWide, kMaxTableColumns, tabs + 1);
    tabs = 0;
  };
  for (const char16_t c : text) {
    if (c == u'\t') {
      ++tabs;
    } else if (c == u'\r' || c == u'\n') {
      check();
    }
  }
  check();
}

void DocumentModel::InsertAtEnd(std::u16string_view text) {
  ExpectOpen();
  if (int64_t{End()} + static_cast<int64_t>(text.size()) > kMaxPosition) throw TooLong();
  switch (blocks_) {
    case TextBlocks::Units: return Keep<TextBlocks::Units>(text);
    case TextBlocks::Words: return Keep<TextBlocks::Words>(text);
    case TextBlocks::Vector: return Keep<TextBlocks::Vector>(text);
  }
}

void DocumentModel::RefuseTooWide(uint32_t tabs) const {
  if (tabs >= kMaxTableColumns) throw Refusal(UserText::TableTooWide, kMaxTableColumns, uint64_t{tabs} + 1);
}

template <TextBlocks blocks>
void DocumentModel::Keep(std::u16string_view text) {
  // One pass converts the text, counts its tabs and finds the paragraph
  // ends; the spool takes it a piece at a time, each paragraph ended by '\n'.
  // A text that fits the scratch whole (nearly every one) is converted
  // before anything is handed over or kept, its paragraph ends noted, so
  // that a paragraph too wide is refused with no pass of its own; a longer
  // one is searched for tabs first.
  const bool whole = text.size() <= kConvertBytes / 3;
  if (!whole) {
    RefuseTooWideIn(text);
    HandOverFinal();
  }
  uint64_t base = text_.size();
  // Four bytes at most come of one step past the room; a surrogate pair's
  // are its two units'.  The scratch only grows: no call fills it again.
  const size_t room = std::min(3 * text.size(), kConvertBytes);
  if (utf8_.size() < room + 4) utf8_.resize(room + 4);
  char* const begin = utf8_.data();
  char* out = begin;
  int32_t units = 0;
  uint32_t tabs = 0;
  ends_.clear();
  for (size_t i = 0; i < text.size();) {
    if (out >= begin + room) {
      Check(text_.Append(std::string_view(begin, static_cast<size_t>(out - begin))));
      base += static_cast<uint64_t>(out - begin);
      out = begin;
    }
    // A byte a unit: the run fits the room.
    const size_t most = std::min(text.size() - i, static_cast<size_t>(begin + room - out));
    const size_t plain = CopyPlain<blocks>(text.data() + i, most, out, tabs);
    units += static_cast<int32_t>(plain);
    out += plain;
    i += plain;
    if (plain == most) continue;
    const char16_t c = text[i];
    if (c >= 0x80) {
      // Wider characters come in runs (words of kana and kanji).
      const size_t at = i;
      do {
        out = EncodeUtf8(DecodeUtf16(text, i), out);
      } while (i < text.size() && text[i] >= 0x80 && out < begin + room);
      units += static_cast<int32_t>(i - at);
      continue;
    }
    // A line end.
    ++i;
    if (c == u'\r' && i < text.size() && text[i] == u'\n') ++i;
    *out++ = '\n';
    if (whole) {
      ends_.push_back({static_cast<size_t>(out - begin), units, tabs});
    } else {
      tail_length_ += units;
      tail_tabs_ += tabs;
      EndParagraph(base + static_cast<uint64_t>(out - begin));
    }
    units = 0;
    tabs = 0;
  }
  if (whole) {
    for (size_t e = 0; e < ends_.size(); ++e) RefuseTooWide(ends_[e].tabs + (e == 0 ? tail_tabs_ : 0));
    RefuseTooWide(tabs + (ends_.empty() ? tail_tabs_ : 0));
    HandOverFinal();
    base = text_.size();
    for (const ParagraphEnd& end : ends_) {
      tail_length_ += end.units;
      tail_tabs_ += end.tabs;
      EndParagraph(base + end.at);
    }
  }
  tail_length_ += units;
  tail_tabs_ += tabs;
  Check(text_.Append(std::string_view(begin, static_cast<size_t>(out - begin))));
}

uint64_t DocumentModel::ParagraphAt(int32_t start, Mark& mark) {
  // The last mark at or before |start| (the first open paragraph's always
  // is), then the paragraphs after it, measured from their text, up to the
  // last that starts at or before |start|.
  auto after = std::upper_bound(marks_.begin(), marks_.end(), start,
                                [](int32_t position, const Mark& m) { return position < m.start; });
  const size_t m = static_cast<size_t>(after - marks_.begin()) - 1;
  uint64_t paragraph = open_first_ + m * kMarkEvery;
  mark = marks_[m];
  std::string chunk(std::min<uint64_t>(kMeasureBytes, text_.size() - mark.offset), '\0');
  uint64_t chunk_at = mark.offset;
  Check(text_.ReadAt(chunk_at, chunk.data(), chunk.size()));
  int32_t units = 0;
  uint32_t tabs = 0;
  for (uint64_t at = mark.offset; paragraph + 1 < paragraphs_; ++at) {
    if (at == chunk_at + chunk.size()) {
      chunk_at = at;
      chunk.resize(std::min<uint64_t>(kMeasureBytes, text_.size() - at));
      Check(text_.ReadAt(chunk_at, chunk.data(), chunk.size()));
    }
    const unsigned char c = static_cast<unsigned char>(chunk[at - chunk_at]);
    if (c != '\n') {
      // UTF-16 units: one for each character, two for one of four bytes.
      units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
      tabs += c == '\t';
      continue;
    }
    const Mark next{mark.start + units + 1, mark.tabs_before + tabs, at + 1};
    if (next.start > start) break;
    mark = next;
    ++paragraph;
    units = 0;
    tabs = 0;
  }
  return paragraph;
}

int32_t DocumentModel::ConvertToTable(int32_t start) {
  ExpectOpen();
  HandOverFinal();
  if (tail_length_ > 0) {
    Check(text_.Append("\n"));
    EndParagraph(text_.size());
  }
  if (start >= tail_start_) return -1;
  // Everything before the open paragraphs ends with a table.
  if (start < open_start_) throw Refusal(UserText::TableInRange);

  Mark entry;
  const uint64_t first = ParagraphAt(start, entry);
  auto widest = std::lower_bound(most_tabs_.begin(), most_tabs_.end(), first,
                                 [](const auto& entry, uint64_t p) { return entry.first < p; });
  const uint64_t columns = 1 + uint64_t{widest->second};
  if (columns > kMaxTableColumns) {
    throw Refusal(UserText::TableTooWide, kMaxTableColumns, columns);
  }
  const uint64_t rows = paragraphs_ - first;
  // The text of the paragraphs, less their marks and tabs, stays; every
  // cell ends with a mark, and every row with one more.
  const int64_t text = int64_t{tail_start_} - entry.start - static_cast<int64_t>(rows + (tabs_ - entry.tabs_before));
  const int64_t length = static_cast<int64_t>(rows * (columns + 1)) + text;
  if (entry.start + length + 1 > kMaxPosition) throw TooLong();

  if (first > open_first_) pending_.push_back({false, first - open_first_, 0});
  const int32_t id = next_table_++;
  tables_[id] = Table{static_cast<uint32_t>(rows), static_cast<uint32_t>(columns), landscape_, 0, {}};
  pending_.push_back({true, 0, id});
  open_first_ = paragraphs_;
  tail_start_ = open_start_ = static_cast<int32_t>(entry.start + length);
  most_tabs_.clear();
  marks_.clear();
  return id;
}

DocumentModel::TableSize DocumentModel::SizeOf(int32_t table) const {
  if (finished_) throw Refusal(UserText::DocumentClosed);
  const Table& t = tables_.at(table);
  return {t.rows, t.columns};
}

int16_t DocumentModel::Texture(int32_t table, uint64_t cell) const {
  if (finished_) throw Refusal(UserText::DocumentClosed);
  const std::map<uint64_t, int16_t>& shading = tables_.at(table).shading;
  auto it = shading.find(cell);
  return it == shading.end() ? 0 : it->second;
}

void DocumentModel::SetTexture(int32_t table, uint64_t cell, int16_t texture) {
  ExpectOpen();
  std::map<uint64_t, int16_t>& shading = tables_.at(table).shading;
  if (texture == 0) {
    shading.erase(cell);
  } else {
    shading[cell] = texture;
  }
}

Status DocumentModel::NextLine(std::string_view& line) {
  for (;;) {
    const char* from = read_buffer_.data() + read_at_;
    if (const void* end = std::memchr(from, '\n', read_end_ - read_at_)) {
      line = std::string_view(from, static_cast<size_t>(static_cast<const char*>(end) - from));
      read_at_ += line.size() + 1;
      read_offset_ += line.size() + 1;
      return {};
    }
    // Keep the unread part, and read on after it; a line longer than the
    // buffer makes it grow.
    const size_t unread = read_end_ - read_at_;
    if (read_buffer_.size() < kReadBytes + kReadSlack) read_buffer_.resize(kReadBytes + kReadSlack);
    std::memmove(read_buffer_.data(), from, unread);
    read_at_ = 0;
    read_end_ = unread;
    if (read_end_ + kReadSlack == read_buffer_.size()) read_buffer_.resize(2 * read_buffer_.size());
    const uint64_t next = read_offset_ + unread;
    const size_t room = read_buffer_.size() - kReadSlack - read_end_;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(room, text_.size() - next));
    if (n == 0) return Status::Failure(TextFor(UserText::InOutFailed));  // a paragraph without its end: not written so
    if (Status read = text_.ReadAt(next, read_buffer_.data() + read_end_, n); !read.ok()) return read;
    read_end_ += n;
  }
}

Status DocumentModel::HandOverParagraphs(uint64_t count) {
  for (uint64_t p = 0; p < count; ++p) {
    std::string_view line;
    if (Status read = NextLine(line); !read.ok()) return read;
    if (Status handed = sink_->Paragraph(line); !handed.ok()) return handed;
  }
  return {};
}

Status DocumentModel::HandOverTable(const Table& table) {
  if (Status started = sink_->TableStart(table.columns, table.landscape); !started.ok()) return started;
  std::array<std::string_view, kMaxTableColumns> cells;
  std::array<int16_t, kMaxTableColumns> textures;
  auto shaded = table.shading.begin();
  for (uint64_t r = 0; r < table.rows; ++r) {
    std::string_view line;
    if (Status read = NextLine(line); !read.ok()) return read;
    const uint64_t row_end = (r + 1) * table.columns;
    if (shaded == table.shading.end() || shaded->first >= row_end) {
      bool taken = false;
      if (Status row = sink_->TableLine(line, table.columns, taken); !row.ok()) return row;
      if (taken) continue;
    }
    const size_t made = blocks_ == TextBlocks::Vector  ? CutAtTabs<TextBlocks::Vector>(line, cells, table.columns)
                        : blocks_ == TextBlocks::Words ? CutAtTabs<TextBlocks::Words>(line, cells, table.columns)
                                                       : CutAtTabs<TextBlocks::Units>(line, cells, table.columns);
    std::fill(cells.begin() + static_cast<ptrdiff_t>(made), cells.begin() + table.columns, std::string_view());
    // Shading is rare: a row without any passes none.
    size_t shades = 0;
    if (shaded != table.shading.end() && shaded->first < row_end) {
      std::fill(textures.begin(), textures.begin() + table.columns, int16_t{0});
      for (; shaded != table.shading.end() && shaded->first < row_end; ++shaded) {
        textures[shaded->first - r * table.columns] = shaded->second;
      }
      shades = table.columns;
    }
    Status row = sink_->TableRow(std::span(cells).first(table.columns), std::span(textures).first(shades));
    if (!row.ok()) return row;
  }
  return sink_->TableEnd();
}

Status DocumentModel::HandOver(const Pending& block) {
  if (!block.is_table) return HandOverParagraphs(block.paragraphs);
  auto table = tables_.find(block.table);
  Status handed = HandOverTable(table->second);
  tables_.erase(table);
  return handed;
}

void DocumentModel::HandOverFinal() {
  for (; pending_first_ < pending_.size(); ++pending_first_) {
    const Pending& block = pending_[pending_first_];
    if (block.is_table && tables_.at(block.table).holds > 0) break;
    Check(HandOver(block));
  }
  if (pending_first_ < pending_.size()) return;
  pending_.clear();
  pending_first_ = 0;
  // With nothing left to wait, the spool starts again from empty.
  if (open_first_ == paragraphs_ && tail_length_ == 0 && text_.size() > 0) {
    Check(text_.Clear());
    read_offset_ = tail_offset_ = 0;
    read_at_ = read_end_ = 0;
  }
}

Status DocumentModel::Finish() {
  if (finished_) return Status::Failure(TextFor(UserText::DocumentClosed));
  finished_ = true;
  if (!failure_.ok()) return failure_;
  for (; pending_first_ < pending_.size(); ++pending_first_) {
    if (Status handed = HandOver(pending_[pending_first_]); !handed.ok()) return failure_ = handed;
  }
  if (Status handed = HandOverParagraphs(paragraphs_ - open_first_); !handed.ok()) return failure_ = handed;
  // The last paragraph: the rest of the spool, which no mark ends; the
  // read buffer holds its start.
  const size_t buffered = read_end_ - read_at_;
  std::string tail(text_.size() - read_offset_, '\0');
  read_buffer_.copy(tail.data(), buffered, read_at_);
  Status read = text_.ReadAt(read_offset_ + buffered, tail.data() + buffered, tail.size() - buffered);
  if (!read.ok()) return failure_ = read;
  if (Status handed = sink_->Paragraph(tail); !handed.ok()) return failure_ = handed;
  return {};
}

}  // namespace tabelko::office
