#include "Project1/fields.h"

namespace tabelko {

namespace {

// Every data line passes through here, so the scan works on positions in
// the text and refills the caller's strings instead of making new ones.
class FieldScanner {
 public:
  FieldScanner(std::string_view text, const CodePage& cp)
      : text_(text.substr(0, text.find('\0'))), cp_(cp) {}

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
    const char* text = text_.data();
    const size_t size = text_.size();
    size_t end = pos_;
    while (end < size) {
      unsigned char c = static_cast<unsigned char>(text[end]);
      if (c <= 0x20 || c == ',') break;
      end += cp_.IsLeadByte(c) && end + 1 < size ? 2 : 1;
    }
    field.assign(text + pos_, end - pos_);
    pos_ = end;
  }

  /// A field that opens with a quote; "" inside stands for one quote.  An
  /// unclosed field takes the rest of the text.
  void ReadQuoted(std::string& field) {
    field.clear();
    ++pos_;  // the opening quote
    size_t run = pos_;
    while (!AtEnd()) {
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

  std::string_view text_;
  const CodePage& cp_;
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
