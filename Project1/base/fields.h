// Splitting a data line into fields by the comma-text rule.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/codepage.h"

namespace tabelko {

/// An ordered list of byte strings (DataFormatList).
using StringList = std::vector<std::string>;

// Every data line passes through the cursor below, inlined into the writers'
// loops.  It looks at the text 64 bytes at a time: one pass over a window
// marks every byte a field can end at, and the fields in it are then found
// by their marks alone.
namespace field_marks {

/// The bytes of a window a scan stops at, bit i for the byte at i.
struct Marks {
  uint64_t ends = 0;    ///< blanks (0x00-0x20), commas and possible lead bytes
  uint64_t quotes = 0;  ///< quotes and possible lead bytes
};

constexpr size_t kWindow = 64;

/// The marks of the 64 bytes at |p|, a byte at a time; |lead_from| is the
/// lowest lead byte (0x100 for none): every byte from it up may lead.
inline Marks MarkBytes(const unsigned char* p, unsigned lead_from) {
  Marks m;
  for (size_t i = 0; i < kWindow; ++i) {
    const unsigned c = p[i];
    const uint64_t bit = uint64_t{1} << i;
    const bool lead = c >= lead_from;
    if (c <= 0x20 || c == ',' || lead) m.ends |= bit;
    if (c == '"' || lead) m.quotes |= bit;
  }
  return m;
}

/// The same, sixteen bytes at a time where the machine has SSE2.
inline Marks MarkBlocks(const unsigned char* p, unsigned lead_from) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i quote = _mm_set1_epi8('"');
  const bool leads = lead_from <= 0xFF;
  const __m128i lowest_lead = _mm_set1_epi8(static_cast<char>(leads ? lead_from : 0xFF));
  Marks m;
  for (size_t k = 0; k < kWindow; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v), _mm_cmpeq_epi8(v, comma));
    __m128i quotes = _mm_cmpeq_epi8(v, quote);
    if (leads) {
      const __m128i lead = _mm_cmpeq_epi8(_mm_max_epu8(v, lowest_lead), v);
      ends = _mm_or_si128(ends, lead);
      quotes = _mm_or_si128(quotes, lead);
    }
    m.ends |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(ends))) << k;
    m.quotes |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(quotes))) << k;
  }
  return m;
#else
  return MarkBytes(p, lead_from);
#endif
}

}  // namespace field_marks

/// The fields of one text, one at a time: commas and blanks (0x01-0x20)
/// separate, double quotes group and "" stands for one quote; a NUL byte
/// ends the text; |cp| keeps double-byte characters whole.  A field is a
/// view into the text, except a quoted field holding "", which is unquoted
/// into |scratch| (at most as long as the text).  So a line costs no
/// allocation per field, however many it has.  A view lasts until the next
/// call of Next() and while the text lives.  No byte after a NUL is read.
class FieldCursor {
 public:
  FieldCursor(std::string_view text, const CodePage& cp, std::string& scratch);
  /// The next field into |field|; false after the last.
  bool Next(std::string_view& field);

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Current() const { return text_[pos_]; }
  static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
  void SkipBlanks();
  std::string_view ReadPlain();
  std::string_view ReadQuoted();
  size_t CharLength(size_t at) const;
  template <uint64_t field_marks::Marks::*kKind>
  size_t FindMark(size_t at);
  /// Out of line: a window holds several fields, and the writers' loops
  /// inline the rest.
  void MarkWindow(size_t base);

  std::string_view text_;
  const CodePage& cp_;
  std::string& scratch_;
  const unsigned lead_from_;  ///< the code page's lowest lead byte, 0x100 for none
  size_t pos_ = 0;
  /// Where the marked window starts; at first far enough before any position
  /// that the first search marks one.
  size_t base_ = 0 - field_marks::kWindow;
  field_marks::Marks marks_;  ///< the window's marks; none past the text's end
};

/// Empties |list| and appends the fields of |text| (see FieldCursor).
void SplitFields(std::string_view text, StringList& list, const CodePage& cp);

inline FieldCursor::FieldCursor(std::string_view text, const CodePage& cp, std::string& scratch)
    : text_(text.substr(0, text.find('\0'))), cp_(cp), scratch_(scratch), lead_from_(cp.LowestLeadByte()) {
  SkipBlanks();
}

inline bool FieldCursor::Next(std::string_view& field) {
  if (AtEnd()) return false;
  field = Current() == '"' ? ReadQuoted() : ReadPlain();
  // Most fields end at a lone comma before the next one.
  if (pos_ + 1 < text_.size() && Current() == ',' && !IsBlank(text_[pos_ + 1])) {
    ++pos_;
    return true;
  }
  SkipBlanks();
  if (!AtEnd() && Current() == ',') {
    ++pos_;
    SkipBlanks();
  }
  return true;
}

inline void FieldCursor::SkipBlanks() {
  while (!AtEnd() && IsBlank(Current())) ++pos_;
}

// The text ends before any NUL, so a lead byte with a byte after it always
// starts a double-byte character.
inline size_t FieldCursor::CharLength(size_t at) const {
  return cp_.IsLeadByte(static_cast<unsigned char>(text_[at])) && at + 1 < text_.size() ? 2 : 1;
}

// The first byte from |at| on that the marks of |kKind| flag, or the end of
// the text.  A window is marked as the search reaches it.
template <uint64_t field_marks::Marks::*kKind>
inline size_t FieldCursor::FindMark(size_t at) {
  using field_marks::kWindow;
  const size_t size = text_.size();
  if (at - base_ >= kWindow) {
    if (at >= size) return size;
    MarkWindow(at);
  }
  for (;;) {
    if (uint64_t m = (marks_.*kKind) >> (at - base_)) return at + static_cast<size_t>(std::countr_zero(m));
    if (base_ + kWindow >= size) return size;
    MarkWindow(base_ + kWindow);
    at = base_;
  }
}

/// A field that does not open with a quote: up to a blank, comma or end.
inline std::string_view FieldCursor::ReadPlain() {
  const size_t size = text_.size();
  size_t end = pos_;
  for (;;) {
    end = FindMark<&field_marks::Marks::ends>(end);
    if (end >= size) break;
    const unsigned char c = static_cast<unsigned char>(text_[end]);
    if (c <= 0x20 || c == ',') break;
    end += CharLength(end);
  }
  std::string_view field(text_.data() + pos_, end - pos_);
  pos_ = end;
  return field;
}

/// A field that opens with a quote; "" inside stands for one quote.  An
/// unclosed field takes the rest of the text.
inline std::string_view FieldCursor::ReadQuoted() {
  ++pos_;  // the opening quote
  size_t run = pos_;
  bool unquoted = false;  // the field so far is in scratch_
  for (;;) {
    pos_ = FindMark<&field_marks::Marks::quotes>(pos_);
    if (AtEnd()) break;
    if (Current() != '"') {
      pos_ += CharLength(pos_);
      continue;
    }
    if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '"') break;  // the closing quote
    // A pair: the field keeps the first quote of it.
    if (!unquoted) {
      // Room for the rest of the text, exactly: growing would double it.
      if (size_t rest = text_.size() - run; scratch_.capacity() < rest) {
        std::string room;
        room.reserve(rest);
        scratch_.swap(room);
      }
      scratch_.clear();
      unquoted = true;
    }
    scratch_.append(text_, run, pos_ + 1 - run);
    pos_ += 2;
    run = pos_;
  }
  std::string_view last(text_.data() + run, pos_ - run);
  if (!AtEnd()) ++pos_;  // past the closing quote
  if (!unquoted) return last;
  scratch_.append(last);
  return scratch_;
}

}  // namespace tabelko
