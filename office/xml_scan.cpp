#include "office/xml_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/texts.h"

namespace tabelko::office {

namespace {

// The one declaration both servers write, with its line end.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

enum Class : uint8_t {
  kNameStart = 1,  ///< may start a name (ASCII only: the servers write no other)
  kNameChar = 2,   ///< may follow in a name
  kSpace = 4,      ///< XML's white space
  kPlainText = 8,  ///< stands for itself in text: no markup, no line end, ASCII, allowed
  kPlainValue = 16,  ///< the same in an attribute value, quotes aside
};

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    uint8_t k = 0;
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (letter || c == '_' || c == ':') k |= kNameStart | kNameChar;
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') k |= kNameChar;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') k |= kSpace;
    const bool plain = (c >= 0x20 && c < 0x80) || c == '\t' || c == '\r';
    if (plain && c != '<' && c != '&' && c != '>') k |= kPlainText;
    if (plain && c != '<' && c != '&' && c != '"' && c != '\'') k |= kPlainValue;
    classes[static_cast<size_t>(c)] = k;
  }
  return classes;
}
constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline bool Is(unsigned char c, Class k) { return (kClasses[c] & k) != 0; }

// Reads the rest of a name at |p| into |name|, which holds |length| bytes
// of it already (a name cut between pieces goes on where it stopped).
// Most names are whole in the piece and no longer than a word: copied at
// once, then measured.  Returns where the name stops; past |most| bytes,
// where it became too long, with |too_long| set.
inline const unsigned char* ReadName(char* name, size_t& length, size_t most, const unsigned char* p,
                                     const unsigned char* end, bool& too_long) {
  if (length == 0 && end - p > 8) {
    std::memcpy(name, p, 8);
    while (length < 8 && Is(p[length], kNameChar)) ++length;
    p += length;
  }
  if (length == 8 || p == end || Is(*p, kNameChar)) {
    for (; p < end && Is(*p, kNameChar); ++p) {
      if (length == most) return too_long = true, p;
      name[length++] = static_cast<char>(*p);
    }
  }
  return p;
}

// The first eight bytes at |p|, as one word.
template <class Byte>
inline uint64_t Load8(const Byte* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Keeps the bytes of a word that the first |n| (up to eight) bytes loaded into it.
constexpr std::array<uint64_t, 9> MakeMasks() {
  std::array<uint64_t, 9> masks{};
  for (size_t n = 0; n < 8; ++n) {
    masks[n] = std::endian::native == std::endian::little ? (uint64_t{1} << (8 * n)) - 1 : ~(~uint64_t{0} >> (8 * n));
  }
  masks[8] = ~uint64_t{0};
  return masks;
}
constexpr std::array<uint64_t, 9> kMasks = MakeMasks();
inline uint64_t Mask(size_t n) { return kMasks[n < 8 ? n : 8]; }

constexpr char kValueStops[4] = {'<', '&', '"', '\''};

// Runs of plain bytes are skipped a block at a time: a block goes by whole
// when none of its bytes is below the blank or beyond ASCII, nor one of the
// four |stops|.  That refuses more than the byte tables do (tab and CR stop
// a block too), so the byte loop after it still has the last word.
#if defined(__SSE2__)
// Sixteen bytes at once; every x86-64 has SSE2.
inline const unsigned char* SkipPlain(const unsigned char* p, const unsigned char* end, const char (&stops)[4]) {
  const __m128i blank = _mm_set1_epi8(0x20);
  const __m128i a = _mm_set1_epi8(stops[0]), b = _mm_set1_epi8(stops[1]);
  const __m128i c = _mm_set1_epi8(stops[2]), d = _mm_set1_epi8(stops[3]);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed, bytes beyond ASCII are below the blank as well.
    const __m128i below = _mm_cmplt_epi8(v, blank);
    const __m128i ab = _mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b));
    const __m128i cd = _mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, d));
    const __m128i stop = _mm_or_si128(below, _mm_or_si128(ab, cd));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (bits != 0) return p + std::countr_zero(bits);
    p += 16;
  }
  return p;
}
#else
// Eight bytes at once in a word, on any machine.
constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
// The high bit of some byte set when one of |word|'s bytes is zero.
inline uint64_t AnyZero(uint64_t word) { return (word - kOnes) & ~word & kHighs; }

inline const unsigned char* SkipPlain(const unsigned char* p, const unsigned char* end, const char (&stops)[4]) {
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const uint64_t below_blank = (word - 0x20 * kOnes) & ~word & kHighs;
    uint64_t stop = below_blank | (word & kHighs);
    for (char s : stops) stop |= AnyZero(word ^ (static_cast<unsigned char>(s) * kOnes));
    if (stop != 0) return p;
    p += 8;
  }
  return p;
}
#endif

#if defined(__SSE2__)
// The same for text, whose stops '<' and '>' differ in one bit only.
inline const unsigned char* SkipPlainText(const unsigned char* p, const unsigned char* end) {
  const __m128i blank = _mm_set1_epi8(0x20), one_bit = _mm_set1_epi8(0x02);
  const __m128i angle = _mm_set1_epi8('>'), ampersand = _mm_set1_epi8('&');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i markup = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(v, one_bit), angle), _mm_cmpeq_epi8(v, ampersand));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(v, blank), markup)));
    if (bits != 0) return p + std::countr_zero(bits);
    p += 16;
  }
  return p;
}
#else
constexpr char kTextStops[4] = {'<', '&', '>', '>'};
inline const unsigned char* SkipPlainText(const unsigned char* p, const unsigned char* end) {
  return SkipPlain(p, end, kTextStops);
}
#endif

#if defined(__SSE2__)
// Within a tag, names are measured sixteen bytes at once: the index of the
// first byte at |p| (sixteen readable) that is below the blank or beyond
// ASCII, or |a|, or |b|; 16 when none is.
inline size_t FirstOf(const unsigned char* p, char a, char b) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x21)),
                                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(a)), _mm_cmpeq_epi8(v, _mm_set1_epi8(b))));
  return static_cast<size_t>(std::countr_zero(static_cast<unsigned>(_mm_movemask_epi8(stop)) | 0x10000u));
}
#endif


// The length of the UTF-8 character at |p|, which has at least four bytes
// readable, when it is whole and one XML allows; 0 otherwise, and the byte
// by byte decoder finds the fault.
inline size_t WholeCharacter(const unsigned char* p) {
  const unsigned char lead = p[0];
  auto follows = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  if (lead < 0xC2 || lead > 0xF4) return 0;
  if (lead < 0xE0) return follows(p[1]) ? 2 : 0;
  if (lead < 0xF0) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    if (p[1] < low || p[1] > high || !follows(p[2])) return 0;
    return lead == 0xEF && p[1] == 0xBF && p[2] >= 0xBE ? 0 : 3;  // U+FFFE and U+FFFF
  }
  const unsigned char low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;  // up to U+10FFFF
  return p[1] >= low && p[1] <= high && follows(p[2]) && follows(p[3]) ? 4 : 0;
}

// A character XML 1.0 allows.
bool IsXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The |n| bytes at |p| and at |q| are the same; |n| is sixteen or more.
inline bool SameBytes(const unsigned char* p, const unsigned char* q, size_t n) {
#if defined(__SSE2__)
  // The blocks compared are gathered, and looked at once; the last block
  // overlaps the one before rather than read past the end.
  auto equal16 = [](const unsigned char* a, const unsigned char* b) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  };
  __m128i equal = equal16(p + n - 16, q + n - 16);
  size_t at = 0;
  for (; at + 32 <= n; at += 32) {
    equal = _mm_and_si128(equal, _mm_and_si128(equal16(p + at, q + at), equal16(p + at + 16, q + at + 16)));
    if (_mm_movemask_epi8(equal) != 0xFFFF) return false;
  }
  if (at + 16 <= n) equal = _mm_and_si128(equal, equal16(p + at, q + at));
  return _mm_movemask_epi8(equal) == 0xFFFF;
#else
  return std::memcmp(p, q, n) == 0;
#endif
}

// The |n| bytes at |p| and at |q| are the same; |n| is sixteen at most,
// and sixteen are readable at both.
inline bool SameShort(const unsigned char* p, const unsigned char* q, size_t n) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  const unsigned want = (1u << n) - 1;
  return (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) & want) == want;
#else
  return std::memcmp(p, q, n) == 0;
#endif
}

// A byte that may stand in a remembered run's value: one that means itself
// there and wherever the value is kept (no tab or CR, which a reader makes
// blanks).
inline bool InHole(unsigned char c) { return c >= 0x20 && Is(c, kPlainValue); }

// Where the bytes that may stand in a value end, from |p| on.
inline const unsigned char* SkipHole(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  // Most values are shorter than sixteen bytes: one block.
  if (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i quotes = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
    const __m128i markup = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
    const __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_or_si128(quotes, markup));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (bits != 0) return p + std::countr_zero(bits);
  }
#endif
  p = SkipPlain(p, end, kValueStops);
  while (p < end && InHole(*p)) ++p;
  return p;
}

// Where the text from |p| on stops being plain: ASCII that stands for
// itself, or whole characters beyond it that XML allows.
inline const unsigned char* SkipText(const unsigned char* p, const unsigned char* end) {
  for (;;) {
    p = SkipPlainText(p, end);
    while (p < end && Is(*p, kPlainText)) ++p;
    // Characters beyond ASCII come in words: most are of three bytes led
    // by E1 to EC or EE (no surrogates, no U+FFFE or U+FFFF among them).
    while (end - p >= 4 && *p >= 0x80) {
      uint32_t bytes;
      std::memcpy(&bytes, p, sizeof bytes);
      const unsigned lead = p[0];
      if (std::endian::native == std::endian::little && (bytes & 0xC0C0F0u) == 0x8080E0u && lead - 0xE1u < 14u &&
          lead != 0xED && lead != 0xEF) {
        p += 3;
        continue;
      }
      const size_t n = WholeCharacter(p);
      if (n == 0) return p;
      p += n;
    }
    if (end - p < 4 || *p >= 0x80 || !Is(*p, kPlainText)) return p;
  }
}

}  // namespace

XmlScan::XmlScan(std::string_view name, const PartExpectation* expected) : name_(name), expected_(expected) {
  if (!expected_) return;
  counts_.resize(expected_->counts.size());
  for (size_t i = 0; i < expected_->counts.size(); ++i) {
    const std::string_view counted = expected_->counts[i].first;
    wanted_.push_back({KeyOf(counted), counted, static_cast<int>(i), counted == expected_->last_element});
  }
  const std::string_view last = expected_->last_element;
  if (!last.empty() && std::none_of(wanted_.begin(), wanted_.end(), [&](const Wanted& w) { return w.last; })) {
    wanted_.push_back({KeyOf(last), last, -1, true});
  }
  for (const Wanted& wanted : wanted_) {
    if (wanted.name.empty() || wanted.name.size() > kMaxName) continue;
    size_t slot = wanted.key.Slot();
    while (slots_[slot].key.length != 0) slot = (slot + 1) % kSlots;
    slots_[slot] = wanted;
    home_slots_ |= uint32_t{1} << wanted.key.Slot();
  }
  last_attribute_ = {KeyOf(expected_->last_attribute), expected_->last_attribute, -1, false};
}

void XmlScan::Feed(std::string_view piece) {
  if (fault_ != Fault::kNone || piece.empty()) return;
  const auto* begin = reinterpret_cast<const unsigned char*>(piece.data());
  piece_ = begin;
  Scan(begin, begin + piece.size());
  run_from_ = nullptr;  // a run is remembered only when whole in one piece
  if (kept_) {
    value_length_ = std::min(kept_length_, value_.size());
    std::memcpy(value_.data(), kept_, value_length_);
    kept_ = nullptr;
  }
  offset_ += piece.size();
  if (piece.size() >= 2) {
    last_[0] = begin[piece.size() - 2];
  } else {
    last_[0] = last_[1];
  }
  last_[1] = begin[piece.size() - 1];
}

Status XmlScan::Finish() {
  if (fault_ == Fault::kNone && state_ != State::kAfterRoot) {
    fault_ = Fault::kCut;
    fault_line_ = line_;
    fault_column_ = offset_ - line_start_ + 1;
  }
  if (fault_ == Fault::kNone) return {};
  return Status::Failure(FormatText(UserText::PartNotWellFormed, name_, fault_line_, fault_column_));
}

Status XmlScan::Compare() const {
  if (!expected_) return {};
  for (size_t i = 0; i < counts_.size(); ++i) {
    const auto& [element, written] = expected_->counts[i];
    if (counts_[i] != written) {
      return Status::Failure(FormatText(UserText::PartCountDiffers, name_, element, counts_[i], written));
    }
  }
  if (!expected_->last_element.empty() && last_value() != expected_->last_value) {
    return Status::Failure(FormatText(UserText::PartLastDiffers, name_, expected_->last_element,
                                      expected_->last_attribute, std::string(last_value()), expected_->last_value));
  }
  return {};
}

void XmlScan::Refuse(Fault fault, const unsigned char* at) {
  fault_ = fault;
  const uint64_t where = offset_ + static_cast<uint64_t>(at - piece_);
  fault_line_ = line_;
  fault_column_ = where - line_start_ + 1;
}

bool XmlScan::Utf8(unsigned char byte, const unsigned char* at) {
  if (utf8_need_ == 0) {
    if (byte < 0xC2 || byte > 0xF4) return Refuse(Fault::kEncoding, at), false;
    utf8_ef_ = byte == 0xEF;
    utf8_bf_ = false;
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    if (byte < 0xE0) {
      utf8_need_ = 1;
    } else if (byte < 0xF0) {
      utf8_need_ = 2;
      if (byte == 0xE0) utf8_low_ = 0xA0;
      if (byte == 0xED) utf8_high_ = 0x9F;  // no surrogates
    } else {
      utf8_need_ = 3;
      if (byte == 0xF0) utf8_low_ = 0x90;
      if (byte == 0xF4) utf8_high_ = 0x8F;  // nothing past U+10FFFF
    }
    return true;
  }
  if (byte < utf8_low_ || byte > utf8_high_) return Refuse(Fault::kEncoding, at), false;
  --utf8_need_;
  // EF BF BE and EF BF BF: U+FFFE and U+FFFF, which XML forbids.
  if (utf8_need_ == 0 && utf8_bf_ && byte >= 0xBE) return Refuse(Fault::kCharacter, at), false;
  utf8_bf_ = utf8_ef_ && utf8_need_ == 1 && byte == 0xBF;
  utf8_low_ = 0x80;
  utf8_high_ = 0xBF;
  return true;
}

XmlScan::Key XmlScan::KeyOf(const char* name, size_t length) {
  return {Load8(name) & Mask(length), length};
}

XmlScan::Key XmlScan::KeyOf(std::string_view name) {
  char padded[8] = {};
  if (!name.empty()) std::memcpy(padded, name.data(), std::min(name.size(), sizeof padded));
  return KeyOf(padded, name.size());
}

bool XmlScan::Same(const char* name, Key key, const Wanted& wanted) {
  return key == wanted.key &&
         (key.length <= 8 || std::memcmp(name + 8, wanted.name.data() + 8, key.length - 8) == 0);
}

const XmlScan::Wanted* XmlScan::WantedOf(const char* name, Key key) const {
  for (size_t slot = key.Slot();; slot = (slot + 1) % kSlots) {
    const Wanted& wanted = slots_[slot];
    if (wanted.key.length == 0) return nullptr;
    if (Same(name, key, wanted)) return &wanted;
  }
}

void XmlScan::FindWanted(const char* name, Key key) {
  const Wanted* wanted = WantedOf(name, key);
  if (!wanted) return;
  counted_ = wanted->counted;
  if (wanted->last) {
    is_last_ = true;
    value_length_ = 0;
    kept_ = nullptr;
  }
}

const XmlScan::Known* XmlScan::FindKnown(Key key) const {
  for (size_t slot = key.Slot();; slot = (slot + 1) % kSlots) {
    const Known& known = known_[slot];
    if (known.key.length == 0) return nullptr;
    if (known.key == key) return &known;
  }
}

const XmlScan::Known* XmlScan::Hinted(uint8_t hint, const unsigned char* at, char a, char b, char c) const {
  if (hint == 0) return nullptr;
  const Known& known = known_[hint - 1];
  const size_t length = known.key.length;
  const unsigned char after = at[length];
  if (((Load8(at) ^ known.key.word) & Mask(length)) != 0 || (after != a && after != b && after != c)) return nullptr;
  return &known;
}

uint8_t XmlScan::Hint(const Known* known) const { return static_cast<uint8_t>(known - known_.data() + 1); }

void XmlScan::Learn(Key key) {
  // Three quarters at most, so that a search always meets an empty slot.
  if (key.length > 8 || known_count_ == kSlots * 3 / 4 || FindKnown(key)) return;
  Known known{key};
  for (size_t slot = key.Slot(); slots_[slot].key.length != 0; slot = (slot + 1) % kSlots) {
    if (slots_[slot].key == key) {
      known.counted = slots_[slot].counted;
      known.last = slots_[slot].last;
      break;
    }
  }
  known.last_attribute = key == last_attribute_.key;
  size_t slot = key.Slot();
  while (known_[slot].key.length != 0) slot = (slot + 1) % kSlots;
  known_[slot] = known;
  ++known_count_;
}

void XmlScan::StartElement(bool empty) {
  if (counted_ >= 0) ++counts_[static_cast<size_t>(counted_)];
  if (!empty) ++depth_;
}

bool XmlScan::EndReference(const unsigned char* at) {
  const std::string_view reference(reference_.data(), reference_length_);
  uint32_t c = 0;
  if (reference.starts_with('#')) {
    const bool hex = reference.size() > 1 && reference[1] == 'x';
    const std::string_view digits = reference.substr(hex ? 2 : 1);
    if (digits.empty()) return Refuse(Fault::kMarkup, at), false;
    for (char d : digits) {
      uint32_t v;
      if (d >= '0' && d <= '9') {
        v = static_cast<uint32_t>(d - '0');
      } else if (hex && d >= 'a' && d <= 'f') {
        v = static_cast<uint32_t>(d - 'a' + 10);
      } else if (hex && d >= 'A' && d <= 'F') {
        v = static_cast<uint32_t>(d - 'A' + 10);
      } else {
        return Refuse(Fault::kMarkup, at), false;
      }
      c = c * (hex ? 16 : 10) + v;
      if (c > 0x10FFFF) break;
    }
    if (!IsXmlChar(c)) return Refuse(Fault::kCharacter, at), false;
  } else if (reference == "lt") {
    c = '<';
  } else if (reference == "gt") {
    c = '>';
  } else if (reference == "amp") {
    c = '&';
  } else if (reference == "quot") {
    c = '"';
  } else if (reference == "apos") {
    c = '\'';
  } else {
    // No other entity is declared.
    return Refuse(Fault::kMarkup, at), false;
  }
  if (after_reference_ == State::kValue && capturing_) {
    std::string utf8;
    AppendUtf8(utf8, c);
    const size_t n = std::min(utf8.size(), value_.size() - value_length_);
    utf8.copy(value_.data() + value_length_, n);
    value_length_ += n;
    capture_cr_ = false;
  }
  state_ = after_reference_;
  return true;
}

// The value as a parser gives it: each line end (CR LF as one) and tab
// becomes a blank.
void XmlScan::Capture(const unsigned char* from, const unsigned char* to) {
  size_t length = value_length_;
  bool after_cr = capture_cr_;
  for (; from < to && length < value_.size(); ++from) {
    const unsigned char c = *from;
    if (c == '\n' && after_cr) {
      after_cr = false;
      continue;
    }
    after_cr = c == '\r';
    value_[length++] = c == '\t' || c == '\n' || c == '\r' ? ' ' : static_cast<char>(c);
  }
  value_length_ = length;
  capture_cr_ = after_cr;
}

inline const unsigned char* XmlScan::Match(const Run& run, const unsigned char* p, const unsigned char* end) {
  if (run.holes == 0) {
    return run.length <= static_cast<size_t>(end - p) && SameBytes(p, run.bytes.data(), run.length) ? p + run.length
                                                                                                     : nullptr;
  }
  return MatchHoles(run, p, end);
}

const unsigned char* XmlScan::MatchHoles(const Run& run, const unsigned char* p, const unsigned char* end) {
  const unsigned char* b = run.bytes.data();
  size_t at = 0;
  for (size_t hole = 0;; ++hole) {
    const size_t to = hole < run.holes ? run.hole_from[hole] : run.length;
    const size_t n = to - at;
    const size_t room = static_cast<size_t>(end - p);
    if (n <= 16 ? room < 16 || !SameShort(p, b + at, n) : room < n || !SameBytes(p, b + at, n)) return nullptr;
    p += n;
    if (hole == run.holes) return p;
    // The value: plain bytes to its quote, which the next bytes compared begin with.
    const unsigned char* value = p;
    p = SkipHole(p, end);
    if (hole == run.value) matched_value_ = value, matched_value_length_ = static_cast<size_t>(p - value);
    at = run.hole_to[hole];
  }
}

// Every state takes up where the last piece left it: a name, a value or a
// character may be cut anywhere between pieces.  Within a piece, each state
// jumps straight to the next, so a byte costs only the work of its state.
void XmlScan::Scan(const unsigned char* p, const unsigned char* end) {
  // Room for a whole short tag or attribute, read sixteen bytes at once.
  [[maybe_unused]] constexpr ptrdiff_t kFastRoom = 32;
  unsigned char c;
#define TABELKO_NEED(state) \
  if (p == end) {           \
    state_ = State::state;  \
    return;                 \
  }
  switch (state_) {
    case State::kDeclaration: goto declaration;
    case State::kProlog: goto prolog;
    case State::kTagOpen: goto tag_open;
    case State::kStartName: goto start_name;
    case State::kAfterName: goto after_name;
    case State::kInTag: goto in_tag;
    case State::kAttributeName: goto attribute_name;
    case State::kBeforeEquals: goto before_equals;
    case State::kBeforeValue: goto before_value;
    case State::kValue: goto value;
    case State::kEmptyEnd: goto empty_end;
    case State::kEndName: goto end_name;
    case State::kAfterEndName: goto after_end_name;
    case State::kText: goto text;
    case State::kReference: goto reference;
    case State::kAfterRoot: goto after_root;
  }
  return;

declaration:
  for (; p < end; ++p) {
    if (*p != static_cast<unsigned char>(kDeclaration[declaration_at_])) return Refuse(Fault::kUnusual, p);
    if (++declaration_at_ == kDeclaration.size()) {
      ++p;
      goto prolog;
    }
  }
  state_ = State::kDeclaration;
  return;

prolog:
  TABELKO_NEED(kProlog);
  if (*p == '<') {
    ++p;
    goto tag_open;
  }
  if (!Space(p)) return Refuse(Fault::kMarkup, p);
  ++p;
  goto prolog;

tag_open:
  TABELKO_NEED(kTagOpen);
#if defined(__SSE2__)
  // Most tags are whole in the piece, with names met before: an end tag is
  // compared with the open element's name in one word, a start tag's name
  // and attributes are measured at once and looked up among the known
  // names.  Anything else is read byte by byte, from the same place.
  if (end - p >= kFastRoom) {
    if (*p == '/') {
      if (depth_ > 0) {
        const size_t length = name_lengths_[depth_ - 1];
        if (length <= 8 && ((Load8(p + 1) ^ Load8(names_[depth_ - 1].data())) & Mask(length)) == 0 &&
            p[1 + length] == '>') {
          p += length + 2;
          if (--depth_ == 0) goto after_root;
          if (*p == '<') {  // no text between two tags, most often
            ++p;
            goto tag_open;
          }
          goto text;
        }
      }
    } else if (depth_ < kMaxDepth) {
      // Most often the name the last element opened at this depth had.
      const Known* known = Hinted(opened_[depth_], p, ' ', '>', '/');
      if (!known) {
        const size_t length = FirstOf(p, '>', '/');
        known = length <= 8 ? FindKnown(KeyOf(reinterpret_cast<const char*>(p), length)) : nullptr;
        if (known) opened_[depth_] = Hint(known);
      }
      const size_t length = known ? known->key.length : 0;
      if (known && (p[length] == ' ' || p[length] == '>' || p[length] == '/')) {
        std::memcpy(names_[depth_].data(), p, 8);
        name_lengths_[depth_] = static_cast<uint8_t>(length);
        attributes_ = 0;
        counted_ = known->counted;
        is_last_ = known->last;
        if (is_last_) value_length_ = 0, kept_ = nullptr;
        p += length;
        goto fast_in_tag;
      }
    }
  }
#endif
  c = *p;
  if (Is(c, kNameStart)) {
    if (depth_ == kMaxDepth) return Refuse(Fault::kUnusual, p);
    name_length_ = 0;
    goto start_name;
  }
  if (c == '/' && depth_ > 0) {
    ++p;
    name_length_ = 0;
    goto end_name;
  }
  return Refuse(c == '!' || c == '?' || c >= 0x80 ? Fault::kUnusual : Fault::kMarkup, p);

start_name: {
  char* name = names_[depth_].data();
  size_t length = name_length_;
  bool too_long = false;
  p = ReadName(name, length, kMaxName, p, end, too_long);
  if (too_long) return Refuse(Fault::kUnusual, p);
  name_length_ = length;
  TABELKO_NEED(kStartName);
  if (*p >= 0x80) return Refuse(Fault::kUnusual, p);
  name_lengths_[depth_] = static_cast<uint8_t>(length);
  attributes_ = 0;
  counted_ = -1;
  is_last_ = false;
  const Key key = KeyOf(name, length);
  // A name is sought only from its own slot on: the many names the
  // expectation is not about mostly end here, without a call.
  if ((home_slots_ >> key.Slot() & 1) != 0) FindWanted(name, key);
  if (length <= 8) Learn(key);
}

#if defined(__SSE2__)
fast_in_tag:  // as after_name, at a name or value whole in the piece
  TABELKO_NEED(kAfterName);
  if (*p == '>') {
    ++p;
    StartElement(false);
    if (p < end && *p == '<') {
      ++p;
      goto tag_open;
    }
    goto text;
  }
  if (*p == ' ' && end - p >= kFastRoom && attributes_ < kMaxAttributes) {
    const unsigned char* at = p + 1;
    // Most often the name the last tag's attribute in this place had.
    const Known* known = Hinted(attribute_hints_[attributes_], at, '=', '=', '=');
    if (!known) {
      const size_t length = FirstOf(at, '=', '>');
      known = length <= 8 && at[length] == '=' ? FindKnown(KeyOf(reinterpret_cast<const char*>(at), length)) : nullptr;
      if (known) attribute_hints_[attributes_] = Hint(known);
    }
    const size_t length = known ? known->key.length : 0;
    if (known && at[length] == '=' && (at[length + 1] == '"' || at[length + 1] == '\'')) {
      const Key key = known->key;
      bool twice = false;
      for (size_t i = 0; i < attributes_; ++i) twice |= key == attribute_keys_[i];
      if (!twice) {
        attribute_keys_[attributes_++] = key;
        capturing_ = is_last_ && known->last_attribute;
        quote_ = at[length + 1];
        p = at + length + 2;
        if (capturing_) value_length_ = 0, kept_ = nullptr;
        capture_cr_ = false;
        const unsigned char* from = p;
        p = SkipPlain(p, end, kValueStops);
        if (p == end || *p != quote_) {
          if (capturing_) Capture(from, p);
          goto value;
        }
        // Plain bytes to the quote: kept where they are until the piece ends.
        if (capturing_) kept_ = from, kept_length_ = static_cast<size_t>(p - from);
        ++p;
        capturing_ = false;
        goto fast_in_tag;
      }
    }
  }
#endif

after_name:  // a name or a value just ended: not another at once
  TABELKO_NEED(kAfterName);
  c = *p++;
  if (c == '>') {
    StartElement(false);
    goto text;
  }
  if (c == '/') goto empty_end;
  if (!Space(p - 1)) return Refuse(Fault::kMarkup, p - 1);

in_tag:
  TABELKO_NEED(kInTag);
  c = *p;
  if (Is(c, kNameStart)) {
    if (attributes_ == kMaxAttributes) return Refuse(Fault::kUnusual, p);
    name_length_ = 0;
    goto attribute_name;
  }
  ++p;
  if (c == '>') {
    StartElement(false);
    goto text;
  }
  if (c == '/') goto empty_end;
  if (!Space(p - 1)) return Refuse(c >= 0x80 ? Fault::kUnusual : Fault::kMarkup, p - 1);
  goto in_tag;

attribute_name: {
  char* name = attribute_names_.data() + attributes_ * kMaxName;
  size_t length = name_length_;
  bool too_long = false;
  p = ReadName(name, length, kMaxName, p, end, too_long);
  if (too_long) return Refuse(Fault::kUnusual, p);
  name_length_ = length;
  TABELKO_NEED(kAttributeName);
  if (*p >= 0x80) return Refuse(Fault::kUnusual, p);
  // The name twice in one tag: keys tell names up to a word long apart.
  const char* names = attribute_names_.data();
  const Key key = KeyOf(name, length);
  if (length <= 8) Learn(key);
  for (size_t i = 0; i < attributes_; ++i) {
    if (key == attribute_keys_[i] && (length <= 8 || std::memcmp(name, names + i * kMaxName, length) == 0)) {
      return Refuse(Fault::kMarkup, p);
    }
  }
  capturing_ = is_last_ && Same(name, key, last_attribute_);
  attribute_keys_[attributes_++] = key;
}

before_equals:
  TABELKO_NEED(kBeforeEquals);
  if (*p == '=') {
    ++p;
    goto before_value;
  }
  if (!Space(p)) return Refuse(Fault::kMarkup, p);
  ++p;
  goto before_equals;

before_value:
  TABELKO_NEED(kBeforeValue);
  c = *p;
  if (c == '"' || c == '\'') {
    ++p;
    quote_ = c;
    if (capturing_) value_length_ = 0, kept_ = nullptr;
    capture_cr_ = false;
    goto value;
  }
  if (!Space(p)) return Refuse(Fault::kMarkup, p);
  ++p;
  goto before_value;

value: {
  TABELKO_NEED(kValue);
  if (utf8_need_ != 0) {
    if (!Utf8(*p, p)) return;
    if (capturing_) Capture(p, p + 1);
    ++p;
    goto value;
  }
  const unsigned char* from = p;
  p = SkipPlain(p, end, kValueStops);
  while (p < end && Is(*p, kPlainValue)) ++p;
  if (capturing_) Capture(from, p);
  TABELKO_NEED(kValue);
  c = *p;
  if (c >= 0x80 && end - p >= 4) {
    if (const size_t n = WholeCharacter(p)) {
      if (capturing_) Capture(p, p + n);
      p += n;
      goto value;
    }
  }
  if (c == quote_) {
    ++p;
    capturing_ = false;
    goto after_name;
  }
  if (c == '&') {
    ++p;
    after_reference_ = State::kValue;
    reference_length_ = 0;
    goto reference;
  }
  if (c == '"' || c == '\'' || Space(p)) {
    if (capturing_) Capture(p, p + 1);
  } else if (c >= 0x80) {
    if (!Utf8(c, p)) return;
    if (capturing_) Capture(p, p + 1);
  } else {
    return Refuse(c == '<' ? Fault::kMarkup : Fault::kCharacter, p);
  }
  ++p;
  goto value;
}

empty_end:
  TABELKO_NEED(kEmptyEnd);
  if (*p != '>') return Refuse(Fault::kMarkup, p);
  ++p;
  StartElement(true);
  if (depth_ == 0) goto after_root;
  goto text;

end_name: {
  const char* open = names_[depth_ - 1].data();
  const size_t open_length = name_lengths_[depth_ - 1];
  // Most often the whole name is in the piece and no longer than a word.
  if (name_length_ == 0 && open_length <= 8 && end - p > 8 &&
      (Load8(p) & Mask(open_length)) == (Load8(open) & Mask(open_length)) && !Is(p[open_length], kNameChar)) {
    p += open_length;
    goto after_end_name;
  }
  for (; p < end && Is(*p, kNameChar); ++p) {
    if (name_length_ == open_length || open[name_length_] != static_cast<char>(*p)) {
      return Refuse(Fault::kNesting, p);
    }
    ++name_length_;
  }
  TABELKO_NEED(kEndName);
  if (name_length_ != open_length) return Refuse(name_length_ == 0 ? Fault::kMarkup : Fault::kNesting, p);
}

after_end_name:
  TABELKO_NEED(kAfterEndName);
  if (*p == '>') {
    ++p;
    if (--depth_ == 0) goto after_root;
    goto text;
  }
  if (!Space(p)) return Refuse(Fault::kMarkup, p);
  ++p;
  goto after_end_name;

text:
  TABELKO_NEED(kText);
  if (utf8_need_ != 0) {
    if (!Utf8(*p, p)) return;
    ++p;
    goto text;
  }
  if (again_) {
    p = Again(p, end);
    TABELKO_NEED(kText);
  }
  if (*p != '<') {  // most often no text at all between two tags
    if (run_from_) {
      Remember(run_from_, p, end, run_depth_);
      run_from_ = nullptr;
    }
    p = SkipPlainText(p, end);
    while (p < end && Is(*p, kPlainText)) ++p;
    TABELKO_NEED(kText);
  }
  c = *p;
  if (c >= 0x80 && end - p >= 4) {
    if (const size_t n = WholeCharacter(p)) {
      p += n;
      goto text;
    }
  }
  if (c == '<') {
    if (!run_from_) {  // markup after a text: most often a run met before
      if (run_count_ != 0) {
        // Again() found no run that follows itself here.
        if (const unsigned char* after = Replay(p, end)) {
          p = after;
          goto text;
        }
        last_run_ = 0;
        again_ = nullptr;
        history_ <<= 5;
      }
      if (--run_wait_ == 0) {
        run_from_ = p;
        run_depth_ = depth_;
        run_wait_ = RunWait();
      }
    }
    ++p;
    goto tag_open;
  }
  if (c == '&') {
    ++p;
    after_reference_ = State::kText;
    reference_length_ = 0;
    goto reference;
  }
  if (c == '>') {
    if (Before(p, 1) == ']' && Before(p, 2) == ']') return Refuse(Fault::kMarkup, p);
  } else if (c >= 0x80) {
    if (!Utf8(c, p)) return;
  } else if (!Space(p)) {
    return Refuse(Fault::kCharacter, p);
  }
  ++p;
  goto text;

reference:
  TABELKO_NEED(kReference);
  c = *p;
  if (c == ';') {
    if (!EndReference(p)) return;
    ++p;
    if (after_reference_ == State::kValue) goto value;
    goto text;
  }
  if (reference_length_ == reference_.size()) return Refuse(Fault::kUnusual, p);
  if (!Is(c, kNameChar) && c != '#') return Refuse(Fault::kMarkup, p);
  reference_[reference_length_++] = static_cast<char>(c);
  ++p;
  goto reference;

after_root:
  state_ = State::kAfterRoot;
  if (p < end) Refuse(Is(*p, kSpace) ? Fault::kUnusual : Fault::kAfterEnd, p);
#undef TABELKO_NEED
}

// The run was read and found sound by the scanner: what is read here is
// only its effect.  A run is left alone where its effect hangs on more
// than its bytes and the elements it closes.
void XmlScan::Remember(const unsigned char* from, const unsigned char* to, const unsigned char* end,
                       size_t depth) {
  const size_t length = static_cast<size_t>(to - from);
  if (length < 16 || length > kMaxRun || to[-1] != '>' || counts_.size() > kMaxRunCounts) return;
  for (size_t i = 0; i < run_count_; ++i) {
    // The same bytes have the same effect: it met other open elements.
    if (Match(runs_[i], from, end) == to) return;
  }
  Run run;
  std::memcpy(run.bytes.data(), from, length);
  run.length = length;
  run.deepest = -static_cast<int>(kMaxDepth) - 1;
  const unsigned char* b = run.bytes.data();
  int level = 0;
  std::array<uint32_t, kMaxRunCounts> counted{};
  for (size_t i = 0; i < length;) {
    if (b[i++] != '<') return;
    const bool end_tag = b[i] == '/';
    if (end_tag) ++i;
    const size_t at = i;
    while (i < length && Is(b[i], kNameChar)) ++i;
    const size_t name_length = i - at;
    if (name_length == 0 || name_length > kMaxName) return;
    const char* name = reinterpret_cast<const char*>(b + at);
    const Wanted* wanted = end_tag ? nullptr : WantedOf(name, KeyOf(name, name_length));
    const bool last = wanted && wanted->last;
    if (last) run.value = kEmptiesValue;  // unless it holds the attribute
    // To the tag's end: values may hold '>'.  The last value and values
    // with digits in them (references, numbers of rows and styles) are
    // holes; the others, mostly the same each time, are compared.
    unsigned char quote = 0;
    size_t value_from = 0;
    bool kept = false, digits = false;
    for (; i < length && (quote != 0 || b[i] != '>'); ++i) {
      if (b[i] == '\n' || b[i] == '&') return;  // a line counted, a reference read
      if (quote == 0 && (b[i] == '"' || b[i] == '\'')) {
        quote = b[i];
        value_from = i + 1;
        kept = last && IsLastAttribute(b, i);
        digits = false;
      } else if (b[i] == quote) {
        quote = 0;
        if (!kept && !digits) continue;
        if (run.holes == kMaxHoles) return;
        if (kept) run.value = run.holes;
        run.hole_from[run.holes] = static_cast<uint8_t>(value_from);
        run.hole_to[run.holes++] = static_cast<uint8_t>(i);
      } else if (quote != 0 && b[i] >= '0' && b[i] <= '9') {
        digits = true;
      }
    }
    if (i == length) return;
    const bool empty = !end_tag && b[i - 1] == '/';
    ++i;
    if (end_tag) {
      if (run.opens > 0) {
        const Run::Name& open = run.opened[--run.opens];
        if (open.length != name_length || std::memcmp(b + open.at, b + at, name_length) != 0) return;
      } else {
        if (run.closes == kMaxRunTags) return;
        run.closed[run.closes++] = {Load8(b + at) & Mask(name_length), static_cast<uint8_t>(name_length),
                                    static_cast<uint8_t>(at)};
        run.long_names |= name_length > 8;
      }
      --level;
      continue;
    }
    run.deepest = std::max(run.deepest, level);
    if (wanted && wanted->counted >= 0) ++counted[static_cast<size_t>(wanted->counted)];
    if (empty) continue;
    if (run.opens == kMaxRunTags) return;
    run.opened[run.opens++] = {Load8(b + at), static_cast<uint8_t>(name_length), static_cast<uint8_t>(at)};
    ++level;
  }
  for (size_t i = 0; i < counts_.size(); ++i) {
    if (counted[i] == 0) continue;
    run.added_to[run.adds] = static_cast<uint8_t>(i);
    run.added[run.adds++] = counted[i];
  }
  if (depth < run.closes || depth - run.closes + run.opens != depth_) return;
  size_t slot = run_count_;
  if (run_count_ < kRuns) {
    run.tag = static_cast<uint8_t>(++run_count_);
  } else {
    slot = static_cast<size_t>(
        std::min_element(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) { return a.hits < b.hits; }) -
        runs_.begin());
    // Its tag now names another run: what the others know of it goes.
    run.tag = runs_[slot].tag;
    for (Run& other : runs_) {
      other.follows &= ~(uint32_t{1} << run.tag);
      other.fits &= ~(uint32_t{1} << run.tag);
    }
  }
  run.follows_itself = Fits(run, run);
  while (run.restores < std::min(run.opens, run.closes) &&
         Same(run, run.opened[run.restores], run, run.closed[run.closes - 1u - run.restores])) {
    ++run.restores;
  }
  runs_[slot] = run;
  run_at_[run.tag] = static_cast<uint8_t>(slot);
}

inline const unsigned char* XmlScan::ReplayRun(size_t i, const unsigned char* p, const unsigned char* end) {
  Run& run = runs_[i];
  const unsigned char* after = Match(run, p, end);
  if (!after) return nullptr;
  if (last_run_ == 0 ? !Apply(run, 0) : !After(runs_[run_at_[last_run_]], run)) return nullptr;
  // After the run that follows itself, another: tried next time in Again().
  if (again_ && again_ != &run) again_->other = run.tag;
  Count(run);
  last_run_ = run.tag;
  history_ = history_ << 5 | run.tag;
  ++run.hits;
  if (run_credit_ < 256) ++run_credit_;
  run_backoff_ = 64;
  // The runs met most often are tried first.
  size_t at = i;
  if (i > 0 && run.hits > runs_[i - 1].hits) {
    std::swap(runs_[i], runs_[--at]);
    run_at_[runs_[i].tag] = static_cast<uint8_t>(i);
    run_at_[runs_[at].tag] = static_cast<uint8_t>(at);
  }
  again_ = runs_[at].follows_itself ? &runs_[at] : nullptr;
  return after;
}

const unsigned char* XmlScan::Replay(const unsigned char* p, const unsigned char* end) {
  // Most often one of the two runs met after the same three runs before.
  std::array<uint8_t, 2>& seen = next_[static_cast<uint16_t>(history_ & 0x7FFF) * 0x9E37u >> 8 & (next_.size() - 1)];
  const std::array<uint8_t, 2> predicted = seen;
  for (size_t k = 0; k < predicted.size(); ++k) {
    if (predicted[k] == 0 || predicted[k] > run_count_) continue;
    if (const unsigned char* after = ReplayRun(run_at_[predicted[k]], p, end)) {
      if (k != 0) seen = {predicted[1], predicted[0]};
      return after;
    }
  }
  for (size_t i = 0; i < run_count_; ++i) {
    const uint8_t tag = runs_[i].tag;
    if (tag == predicted[0] || tag == predicted[1]) continue;
    if (const unsigned char* after = ReplayRun(i, p, end)) {
      seen = {tag, predicted[0]};
      return after;
    }
  }
  return nullptr;
}

const unsigned char* XmlScan::Again(const unsigned char* p, const unsigned char* end) {
  Run* const again = again_;
  Run* last = again;
  for (;;) {
    const unsigned char* at = SkipText(p, end);
    if (at == end || *at != '<') {
      p = at;
      break;
    }
    Run* run = again;
    const unsigned char* after = Match(*again, at, end);
    if (!after) {
      // The run that came after it last, when another: a table's row end.
      // One with holes is left to the prediction, which tries it once.
      Run* other = again->other != 0 ? &runs_[run_at_[again->other]] : nullptr;
      if (!other || other->holes != 0 || other->tag != again->other) {
        p = at;
        break;
      }
      run = other;
      after = Match(*other, at, end);
    }
    // It follows itself: the same names stand where it closes and opens them.
    if (!after || ((run != last || !run->follows_itself) && !After(*last, *run))) {
      p = at;
      break;
    }
    Count(*run);
    ++run->hits;
    p = after;
    last = run;
  }
  if (last != again) {
    last_run_ = last->tag;
    history_ = history_ << 5 | last->tag;
    again_ = last->follows_itself ? last : nullptr;
    if (run_credit_ < 256) ++run_credit_;
    run_backoff_ = 64;
  }
  return p;
}

void XmlScan::Count(const Run& run) {
  for (size_t i = 0; i < run.adds; ++i) counts_[run.added_to[i]] += run.added[i];
  if (run.value == kKeepsValue) return;
  value_length_ = 0;
  kept_ = nullptr;
  if (run.value != kEmptiesValue) kept_ = matched_value_, kept_length_ = matched_value_length_;
}

bool XmlScan::IsLastAttribute(const unsigned char* b, size_t quote) const {
  // A sound tag: the name, blanks, '=', blanks, the quote.
  size_t i = quote;
  while (Is(b[i - 1], kSpace)) --i;
  --i;
  while (Is(b[i - 1], kSpace)) --i;
  const size_t name_end = i;
  while (Is(b[i - 1], kNameChar)) --i;
  const char* name = reinterpret_cast<const char*>(b + i);
  return Same(name, KeyOf(name, name_end - i), last_attribute_);
}

inline bool XmlScan::After(const Run& before, Run& run) {
  const uint32_t last = uint32_t{1} << before.tag;
  if ((run.fits & last) != 0) {
    if (depth_ <= run.closes || static_cast<int>(depth_) + run.deepest >= static_cast<int>(kMaxDepth)) return false;
    depth_ = depth_ - run.closes + run.opens;
    return true;
  }
  // The names the last run left open need no comparing; those below them do.
  if ((run.follows & last) != 0) return Apply(run, before.opens);
  if (!Apply(run, 0)) return false;
  if (Closes(before, run)) run.follows |= last;
  if (Fits(before, run)) run.fits |= last;
  return true;
}

bool XmlScan::Apply(const Run& run, size_t known) {
  if (depth_ <= run.closes || static_cast<int>(depth_) + run.deepest >= static_cast<int>(kMaxDepth)) return false;
  for (size_t i = known; i < run.closes; ++i) {
    const Run::Name& name = run.closed[i];
    const size_t depth = depth_ - 1 - i;
    const char* open = names_[depth].data();
    if (name_lengths_[depth] != name.length || (Load8(open) & Mask(name.length)) != name.word) return false;
    if (run.long_names && name.length > 8 &&
        std::memcmp(open + 8, run.bytes.data() + name.at + 8, name.length - 8u) != 0) {
      return false;
    }
  }
  Open(run, depth_ - run.closes);
  return true;
}

void XmlScan::Open(const Run& run, size_t depth) {
  depth_ = depth + run.opens;
  depth += run.restores;
  for (size_t i = run.restores; i < run.opens; ++i) {
    const Run::Name& name = run.opened[i];
    char* open = names_[depth].data();
    std::memcpy(open, &name.word, 8);
    if (name.length > 8) std::memcpy(open + 8, run.bytes.data() + name.at + 8, name.length - 8u);
    name_lengths_[depth++] = name.length;
  }
}

uint32_t XmlScan::RunWait() {
  if (run_credit_ > 0) {
    --run_credit_;
    return 1;
  }
  const uint32_t wait = run_backoff_;
  run_backoff_ = std::min<uint32_t>(run_backoff_ * 2, 4096);
  return wait;
}

bool XmlScan::Same(const Run& a, const Run::Name& a_name, const Run& b, const Run::Name& b_name) {
  return a_name.length == b_name.length &&
         std::memcmp(a.bytes.data() + a_name.at, b.bytes.data() + b_name.at, a_name.length) == 0;
}

bool XmlScan::Closes(const Run& before, const Run& run) {
  // It closes the innermost of those |before| opened, or all of them first.
  const size_t closes = std::min<size_t>(run.closes, before.opens);
  for (size_t i = 0; i < closes; ++i) {
    if (!Same(run, run.closed[i], before, before.opened[before.opens - 1 - i])) return false;
  }
  return true;
}

bool XmlScan::Fits(const Run& before, const Run& run) {
  if (run.opens > run.closes || run.closes > before.opens || !Closes(before, run)) return false;
  auto same = [&](const Run::Name& a, const Run::Name& b) { return Same(run, a, before, b); };
  // It opens in the places it closed what stood there.
  const size_t base = before.opens - run.closes;
  for (size_t i = 0; i < run.opens; ++i) {
    if (!same(run.opened[i], before.opened[base + i])) return false;
  }
  return true;
}

bool XmlScan::Space(const unsigned char* p) {
  if (!Is(*p, kSpace)) return false;
  if (*p == '\n') {
    ++line_;
    line_start_ = offset_ + static_cast<uint64_t>(p - piece_) + 1;
  }
  return true;
}

unsigned char XmlScan::Before(const unsigned char* p, size_t back) const {
  const size_t in_piece = static_cast<size_t>(p - piece_);
  if (back <= in_piece) return p[-static_cast<ptrdiff_t>(back)];
  return last_[2 - (back - in_piece)];
}

}  // namespace tabelko::office
