#include "office/document_model.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "office/dispatch.h"
#include "platform/codepage.h"

namespace tabelko::office {

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();

AppError TooLong() { return Refusal(UserText::DocumentTooLong); }

// UTF-16 units of UTF-8 text: one per sequence, two for those beyond U+FFFF.
int64_t WideLength(const char* p, size_t bytes) {
  int64_t n = 0;
  for (size_t i = 0; i < bytes; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

}  // namespace

void DocumentModel::AppendToTail(std::u16string_view part) {
  if (part.empty()) return;
  text_ += WideToUtf8(part);
  tail_length_ += static_cast<int32_t>(part.size());
}

void DocumentModel::EndParagraph() {
  blocks_.push_back({false, static_cast<uint32_t>(paragraphs_.size()), tail_start_});
  paragraphs_.push_back({tail_offset_, static_cast<uint32_t>(text_.size() - tail_offset_)});
  tail_start_ += tail_length_ + 1;
  tail_length_ = 0;
  tail_offset_ = text_.size();
}

void DocumentModel::InsertAtEnd(std::u16string_view text) {
  if (int64_t{End()} + static_cast<int64_t>(text.size()) > kMaxPosition) throw TooLong();
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    AppendToTail(text.substr(from, i - from));
    EndParagraph();
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    from = i + 1;
  }
  AppendToTail(text.substr(from));
}

int32_t DocumentModel::ConvertToTable(int32_t start) {
  if (tail_length_ > 0) EndParagraph();
  // The first block of the range: the one holding |start|.
  auto after = std::upper_bound(blocks_.begin(), blocks_.end(), start,
                                [](int32_t pos, const Block& b) { return pos < b.start; });
  size_t first = after == blocks_.begin() ? 0 : static_cast<size_t>(after - blocks_.begin()) - 1;
  if (start >= tail_start_) first = blocks_.size();
  for (size_t b = first; b < blocks_.size(); ++b) {
    if (blocks_[b].is_table) throw Refusal(UserText::TableInRange);
  }
  if (first == blocks_.size()) return -1;

  const size_t first_paragraph = blocks_[first].index;
  const int32_t table_start = blocks_[first].start;
  uint32_t columns = 1;
  for (size_t p = first_paragraph; p < paragraphs_.size(); ++p) {
    const char* s = text_.data() + paragraphs_[p].offset;
    uint32_t n = 1 + static_cast<uint32_t>(std::count(s, s + paragraphs_[p].bytes, '\t'));
    columns = std::max(columns, n);
  }
  if (columns > kMaxTableColumns) {
    throw Refusal(UserText::TableTooWide, kMaxTableColumns, columns);
  }
  const uint32_t rows = static_cast<uint32_t>(paragraphs_.size() - first_paragraph);
  Table table{cells_.size(), rows, columns};
  // A large table gets exactly the room it needs (doubling could hold twice
  // its cells); many small ones still grow geometrically.
  const size_t needed = cells_.size() + size_t{rows} * columns;
  if (needed > cells_.capacity()) cells_.reserve(std::max(needed, cells_.capacity() + cells_.capacity() / 2));
  // Every cell ends with a mark, and every row with one more.
  int64_t length = int64_t{rows} * (columns + 1);
  for (size_t p = first_paragraph; p < paragraphs_.size(); ++p) {
    uint64_t at = paragraphs_[p].offset;
    const uint64_t end = at + paragraphs_[p].bytes;
    uint32_t made = 0;
    while (true) {
      const char* s = text_.data() + at;
      const void* tab = std::memchr(s, '\t', end - at);
      uint64_t cell_end = tab ? static_cast<uint64_t>(static_cast<const char*>(tab) - text_.data()) : end;
      cells_.push_back({at, static_cast<uint32_t>(cell_end - at), 0});
      length += WideLength(s, cell_end - at);
      ++made;
      if (!tab) break;
      at = cell_end + 1;
    }
    for (; made < columns; ++made) cells_.push_back({end, 0, 0});
  }
  if (int64_t{table_start} + length + 1 > kMaxPosition) {
    cells_.resize(table.first_cell);
    throw TooLong();
  }
  paragraphs_.resize(first_paragraph);
  blocks_.resize(first);
  blocks_.push_back({true, static_cast<uint32_t>(tables_.size()), table_start});
  tables_.push_back(table);
  tail_start_ = table_start + static_cast<int32_t>(length);
  return static_cast<int32_t>(tables_.size() - 1);
}

}  // namespace tabelko::office
