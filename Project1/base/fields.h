// Splitting a data line into fields by the comma-text rule.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

namespace tabelko {

/// An ordered list of byte strings (DataFormatList).
using StringList = std::vector<std::string>;

/// The fields of one text, one at a time: commas and blanks (0x01-0x20)
/// separate, double quotes group and "" stands for one quote; a NUL byte
/// ends the text; |cp| keeps double-byte characters whole.  A field is a
/// view into the text, except a quoted field holding "", which is unquoted
/// into |scratch| (at most as long as the text).  So a line costs no
/// allocation per field, however many it has.  A view lasts until the next
/// call of Next() and while the text lives.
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
  void Step(char c);
  template <typename Stops>
  size_t SkipWords(size_t at, Stops stops) const;

  std::string_view text_;
  const CodePage& cp_;
  std::string& scratch_;
  /// Where scanning eight bytes at a time ends: the text's end where every
  /// byte below 0x80 is a character of its own, else its start.
  const size_t words_end_;
  const uint64_t high_stops_;  ///< lead bytes can only be among the bytes from 0x80 up
  size_t pos_ = 0;
};

/// Empties |list| and appends the fields of |text| (see FieldCursor).
void SplitFields(std::string_view text, StringList& list, const CodePage& cp);

// Every data line passes through here, inlined into the writers' loops: the
// scan works on positions in the text, and where every byte below 0x80 is a
// character of its own, runs of ordinary bytes are skipped eight at a time.
namespace field_words {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Bit 7 set in each byte of the result that is zero in |w|.  Borrows can
// flag bytes above a zero byte, never below one, so the lowest flag is exact.
constexpr uint64_t ZeroBytes(uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// The same for bytes below |n| (at most 0x80).
constexpr uint64_t BytesBelow(uint64_t w, uint8_t n) { return (w - kOnes * n) & ~w & kHighs; }

}  // namespace field_words

inline FieldCursor::FieldCursor(std::string_view text, const CodePage& cp, std::string& scratch)
    : text_(text.substr(0, text.find('\0'))),
      cp_(cp),
      scratch_(scratch),
      words_end_(std::endian::native == std::endian::little && cp.LowestLeadByte() >= 0x80 ? text_.size() : 0),
      high_stops_(cp.LowestLeadByte() <= 0xFF ? field_words::kHighs : 0) {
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
inline void FieldCursor::Step(char c) {
  pos_ += cp_.IsLeadByte(static_cast<unsigned char>(c)) && pos_ + 1 < text_.size() ? 2 : 1;
}

// From |at|, skips the bytes that |stops| does not flag, eight at a time;
// returns the first flagged byte, or the end of the text.  The last few
// bytes are looked at in the text's last word, moved down so that |at|
// comes first.  Where bytes are not taken by words, returns |at|.
template <typename Stops>
inline size_t FieldCursor::SkipWords(size_t at, Stops stops) const {
  uint64_t w;
  while (at + 8 <= words_end_) {
    std::memcpy(&w, text_.data() + at, 8);
    if (uint64_t flags = stops(w)) return at + std::countr_zero(flags) / 8;
    at += 8;
  }
  if (at == words_end_ || words_end_ < 8) return at;
  const size_t rest = words_end_ - at;  // 1 to 7
  std::memcpy(&w, text_.data() + words_end_ - 8, 8);
  // Only the text's own bytes count: the top lanes are emptied by the move.
  uint64_t flags = stops(w >> (64 - 8 * rest)) & ((uint64_t{1} << (8 * rest)) - 1);
  return flags ? at + std::countr_zero(flags) / 8 : words_end_;
}

/// A field that does not open with a quote: up to a blank, comma or end.
inline std::string_view FieldCursor::ReadPlain() {
  using namespace field_words;
  const size_t size = text_.size();
  auto stops = [this](uint64_t w) {
    return BytesBelow(w, 0x21) | ZeroBytes(w ^ (kOnes * ',')) | (w & high_stops_);
  };
  size_t end = pos_;
  for (;;) {
    end = SkipWords(end, stops);
    if (end >= size) break;
    unsigned char c = static_cast<unsigned char>(text_[end]);
    if (c <= 0x20 || c == ',') break;
    end += cp_.IsLeadByte(c) && end + 1 < size ? 2 : 1;
  }
  std::string_view field(text_.data() + pos_, end - pos_);
  pos_ = end;
  return field;
}

/// A field that opens with a quote; "" inside stands for one quote.  An
/// unclosed field takes the rest of the text.
inline std::string_view FieldCursor::ReadQuoted() {
  using namespace field_words;
  auto stops = [this](uint64_t w) { return ZeroBytes(w ^ (kOnes * '"')) | (w & high_stops_); };
  ++pos_;  // the opening quote
  size_t run = pos_;
  bool unquoted = false;  // the field so far is in scratch_
  for (;;) {
    pos_ = SkipWords(pos_, stops);
    if (AtEnd()) break;
    char c = Current();
    if (c != '"') {
      Step(c);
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
