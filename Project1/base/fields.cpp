#include "Project1/base/fields.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tabelko {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Bit 7 set in each byte of the result that is zero in |w|.  Borrows can
// flag bytes above a zero byte, never below one, so the lowest flag is exact.
constexpr uint64_t ZeroBytes(uint64_t w) { return (w - kOnes) & ~w & kHighs; }

// The same for bytes below |n| (at most 0x80).
constexpr uint64_t BytesBelow(uint64_t w, uint8_t n) { return (w - kOnes * n) & ~w & kHighs; }

// Every data line passes through here, so the scan works on positions in
// the text and refills the caller's strings instead of making new ones.
// Where every byte below 0x80 is a character of its own, runs of ordinary
// bytes are skipped eight at a time.
class FieldScanner {
 public:
  FieldScanner(std::string_view text, const CodePage& cp)
      : text_(text.substr(0, text.find('\0'))),
        cp_(cp),
        by_words_(std::endian::native == std::endian::little && cp.LowestLeadByte() >= 0x80),
        high_stops_(cp.LowestLeadByte() <= 0xFF ? kHighs : 0) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Current() const { return text_[pos_]; }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Current())) ++pos_;
  }
  void StepOverComma() {
    if (!AtEnd() && Current() == ',') {
      Step(',');
      SkipBlanks();
    }
  }

  /// A field that does not open with a quote: up to a blank, comma or end.
  void ReadPlain(std::string& field) {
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
    field.assign(text_.data() + pos_, end - pos_);
    pos_ = end;
  }

  /// A field that opens with a quote; "" inside stands for one quote.  An
  /// unclosed field takes the rest of the text.
  void ReadQuoted(std::string& field) {
    auto stops = [this](uint64_t w) { return ZeroBytes(w ^ (kOnes * '"')) | (w & high_stops_); };
    field.clear();
    ++pos_;  // the opening quote
    size_t run = pos_;
    for (;;) {
      pos_ = SkipWords(pos_, stops);
      if (AtEnd()) break;
      char c = Current();
      if (c != '"') {
        Step(c);
        continue;
      }
      field.append(text_, run, pos_ - run);
      ++pos_;
      if (AtEnd() || Current() != '"') return;  // the closing quote
      field += '"';
      ++pos_;
      run = pos_;
    }
    field.append(text_, run, pos_ - run);
  }

 private:
  static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
  // The text ends before any NUL, so a lead byte with a byte after it always
  // starts a double-byte character.
  void Step(char c) {
    pos_ += cp_.IsLeadByte(static_cast<unsigned char>(c)) && pos_ + 1 < text_.size() ? 2 : 1;
  }
  // From |at|, skips whole words in which |stops| flags no byte; returns the
  // first flagged byte, or where fewer than eight bytes remain.
  template <typename Stops>
  size_t SkipWords(size_t at, Stops stops) const {
    if (!by_words_) return at;
    while (at + 8 <= text_.size()) {
      uint64_t w;
      std::memcpy(&w, text_.data() + at, 8);
      if (uint64_t flags = stops(w)) return at + std::countr_zero(flags) / 8;
      at += 8;
    }
    return at;
  }

  std::string_view text_;
  const CodePage& cp_;
  const bool by_words_;
  const uint64_t high_stops_;  ///< lead bytes can only be among the bytes from 0x80 up
  size_t pos_ = 0;
};

}  // namespace

void SplitFields(std::string_view text, StringList& list, const CodePage& cp) {
  size_t count = 0;
  FieldScanner scan(text, cp);
  scan.SkipBlanks();
  while (!scan.AtEnd()) {
    if (count == list.size()) list.emplace_back();
    std::string& field = list[count++];
    if (scan.Current() == '"') {
      scan.ReadQuoted(field);
    } else {
      scan.ReadPlain(field);
    }
    scan.SkipBlanks();
    scan.StepOverComma();
  }
  list.resize(count);
}

}  // namespace tabelko
