#include "office/xml_scan.h"

#include <cstring>

#include "platform/texts.h"

namespace tabelko::office {

namespace {

// The one declaration both servers write, with its line end.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// A value longer than any cell reference: what is kept of one, at most.
constexpr size_t kMaxLastValue = 1024;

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

}  // namespace

XmlScan::XmlScan(std::string_view name, const PartExpectation* expected) : name_(name), expected_(expected) {
  if (expected_) counts_.resize(expected_->counts.size());
}

void XmlScan::Feed(std::string_view piece) {
  if (fault_ != Fault::kNone || piece.empty()) return;
  const auto* begin = reinterpret_cast<const unsigned char*>(piece.data());
  piece_ = begin;
  Scan(begin, begin + piece.size());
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
  if (!expected_->last_element.empty() && last_value_ != expected_->last_value) {
    return Status::Failure(FormatText(UserText::PartLastDiffers, name_, expected_->last_element,
                                      expected_->last_attribute, last_value_, expected_->last_value));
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

void XmlScan::StartTagNamed() {
  name_lengths_[depth_] = static_cast<uint8_t>(name_length_);
  attributes_ = 0;
  counted_ = -1;
  is_last_ = false;
  if (!expected_) return;
  const std::string_view name(names_[depth_].data(), name_length_);
  for (size_t i = 0; i < expected_->counts.size(); ++i) {
    if (name == expected_->counts[i].first) counted_ = static_cast<int>(i);
  }
  if (!expected_->last_element.empty() && name == expected_->last_element) {
    is_last_ = true;
    last_value_.clear();
  }
}

void XmlScan::StartElement(bool empty) {
  if (counted_ >= 0) ++counts_[static_cast<size_t>(counted_)];
  if (empty) {
    state_ = depth_ == 0 ? State::kAfterRoot : State::kText;
    return;
  }
  ++depth_;
  state_ = State::kText;
}

bool XmlScan::AttributeNamed(const unsigned char* at) {
  const char* names = attribute_names_.data();
  const std::string_view name(names + attributes_ * kMaxName, name_length_);
  for (size_t i = 0; i < attributes_; ++i) {
    if (name == std::string_view(names + i * kMaxName, attribute_lengths_[i])) {
      return Refuse(Fault::kMarkup, at), false;
    }
  }
  capturing_ = is_last_ && name == expected_->last_attribute;
  attribute_lengths_[attributes_++] = static_cast<uint8_t>(name_length_);
  return true;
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
  if (after_reference_ == State::kValue && capturing_ && last_value_.size() < kMaxLastValue) AppendUtf8(last_value_, c);
  state_ = after_reference_;
  return true;
}

void XmlScan::Capture(const unsigned char* from, const unsigned char* to) {
  const size_t room = kMaxLastValue - std::min(kMaxLastValue, last_value_.size());
  last_value_.append(reinterpret_cast<const char*>(from), std::min(room, static_cast<size_t>(to - from)));
}

// Every state takes up where the last piece left it: a name, a value or a
// character may be cut anywhere between pieces.
void XmlScan::Scan(const unsigned char* p, const unsigned char* end) {
  while (p < end) {
    const unsigned char c = *p;
    switch (state_) {
      case State::kDeclaration:
        if (c != static_cast<unsigned char>(kDeclaration[declaration_at_])) return Refuse(Fault::kUnusual, p);
        ++p;
        if (++declaration_at_ == kDeclaration.size()) state_ = State::kProlog;
        break;

      case State::kProlog:
        if (c == '<') {
          state_ = State::kTagOpen;
        } else if (!Space(p)) {
          return Refuse(Fault::kMarkup, p);
        }
        ++p;
        break;

      case State::kTagOpen:
        if (Is(c, kNameStart)) {
          if (depth_ == kMaxDepth) return Refuse(Fault::kUnusual, p);
          name_length_ = 0;
          state_ = State::kStartName;
          break;
        }
        if (c == '/' && depth_ > 0) {
          name_length_ = 0;
          state_ = State::kEndName;
          ++p;
          break;
        }
        return Refuse(c == '!' || c == '?' || c >= 0x80 ? Fault::kUnusual : Fault::kMarkup, p);

      case State::kStartName: {
        char* name = names_[depth_].data();
        for (; p < end && Is(*p, kNameChar); ++p) {
          if (name_length_ == kMaxName) return Refuse(Fault::kUnusual, p);
          name[name_length_++] = static_cast<char>(*p);
        }
        if (p == end) return;
        if (*p >= 0x80) return Refuse(Fault::kUnusual, p);
        StartTagNamed();
        state_ = State::kAfterName;
        break;
      }

      case State::kAfterName:  // a name or a value just ended: not another at once
        if (c == '>') {
          StartElement(false);
        } else if (c == '/') {
          state_ = State::kEmptyEnd;
        } else if (Space(p)) {
          state_ = State::kInTag;
        } else {
          return Refuse(Fault::kMarkup, p);
        }
        ++p;
        break;

      case State::kInTag:
        if (Is(c, kNameStart)) {
          if (attributes_ == kMaxAttributes) return Refuse(Fault::kUnusual, p);
          name_length_ = 0;
          state_ = State::kAttributeName;
          break;
        }
        if (c == '>') {
          StartElement(false);
        } else if (c == '/') {
          state_ = State::kEmptyEnd;
        } else if (!Space(p)) {
          return Refuse(c >= 0x80 ? Fault::kUnusual : Fault::kMarkup, p);
        }
        ++p;
        break;

      case State::kAttributeName: {
        char* name = attribute_names_.data() + attributes_ * kMaxName;
        for (; p < end && Is(*p, kNameChar); ++p) {
          if (name_length_ == kMaxName) return Refuse(Fault::kUnusual, p);
          name[name_length_++] = static_cast<char>(*p);
        }
        if (p == end) return;
        if (*p >= 0x80) return Refuse(Fault::kUnusual, p);
        if (!AttributeNamed(p)) return;
        state_ = State::kBeforeEquals;
        break;
      }

      case State::kBeforeEquals:
        if (c == '=') {
          state_ = State::kBeforeValue;
        } else if (!Space(p)) {
          return Refuse(Fault::kMarkup, p);
        }
        ++p;
        break;

      case State::kBeforeValue:
        if (c == '"' || c == '\'') {
          quote_ = c;
          if (capturing_) last_value_.clear();
          state_ = State::kValue;
        } else if (!Space(p)) {
          return Refuse(Fault::kMarkup, p);
        }
        ++p;
        break;

      case State::kValue: {
        if (utf8_need_ != 0) {
          if (!Utf8(c, p)) return;
          if (capturing_) Capture(p, p + 1);
          ++p;
          break;
        }
        const unsigned char* from = p;
        while (p < end && Is(*p, kPlainValue)) ++p;
        if (capturing_) Capture(from, p);
        if (p == end) return;
        const unsigned char v = *p;
        if (v == quote_) {
          capturing_ = false;
          state_ = State::kAfterName;
        } else if (v == '&') {
          Reference(State::kValue);
        } else if (v == '"' || v == '\'' || Space(p)) {
          if (capturing_) Capture(p, p + 1);
        } else if (v >= 0x80) {
          if (!Utf8(v, p)) return;
          if (capturing_) Capture(p, p + 1);
        } else {
          return Refuse(v == '<' ? Fault::kMarkup : Fault::kCharacter, p);
        }
        ++p;
        break;
      }

      case State::kEmptyEnd:
        if (c != '>') return Refuse(Fault::kMarkup, p);
        StartElement(true);
        ++p;
        break;

      case State::kEndName: {
        const char* open = names_[depth_ - 1].data();
        const size_t open_length = name_lengths_[depth_ - 1];
        for (; p < end && Is(*p, kNameChar); ++p) {
          if (name_length_ == open_length || open[name_length_] != static_cast<char>(*p)) {
            return Refuse(Fault::kNesting, p);
          }
          ++name_length_;
        }
        if (p == end) return;
        if (name_length_ != open_length) return Refuse(name_length_ == 0 ? Fault::kMarkup : Fault::kNesting, p);
        state_ = State::kAfterEndName;
        break;
      }

      case State::kAfterEndName:
        if (c == '>') {
          --depth_;
          state_ = depth_ == 0 ? State::kAfterRoot : State::kText;
        } else if (!Space(p)) {
          return Refuse(Fault::kMarkup, p);
        }
        ++p;
        break;

      case State::kText: {
        if (utf8_need_ != 0) {
          if (!Utf8(c, p)) return;
          ++p;
          break;
        }
        while (p < end && Is(*p, kPlainText)) ++p;
        if (p == end) return;
        const unsigned char t = *p;
        if (t == '<') {
          state_ = State::kTagOpen;
        } else if (t == '&') {
          Reference(State::kText);
        } else if (t == '>') {
          if (Before(p, 1) == ']' && Before(p, 2) == ']') return Refuse(Fault::kMarkup, p);
        } else if (t >= 0x80) {
          if (!Utf8(t, p)) return;
        } else if (!Space(p)) {
          return Refuse(Fault::kCharacter, p);
        }
        ++p;
        break;
      }

      case State::kReference:
        if (c == ';') {
          if (!EndReference(p)) return;
        } else if (reference_length_ == reference_.size()) {
          return Refuse(Fault::kUnusual, p);
        } else if (Is(c, kNameChar) || c == '#') {
          reference_[reference_length_++] = static_cast<char>(c);
        } else {
          return Refuse(Fault::kMarkup, p);
        }
        ++p;
        break;

      case State::kAfterRoot:
        return Refuse(Is(c, kSpace) ? Fault::kUnusual : Fault::kAfterEnd, p);
    }
  }
}

void XmlScan::Reference(State back) {
  after_reference_ = back;
  reference_length_ = 0;
  state_ = State::kReference;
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
