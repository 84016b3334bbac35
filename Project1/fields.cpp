#include "Project1/fields.h"

namespace tabelko {

namespace {

// Scans one text; the NUL byte ends it like the end of the string.
class FieldScanner {
 public:
  FieldScanner(std::string_view text, const CodePage& cp)
      : text_(text.substr(0, text.find('\0'))), cp_(cp) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Current() const { return text_[pos_]; }
  bool AtBlank() const { return !AtEnd() && static_cast<unsigned char>(Current()) <= 0x20; }
  void SkipBlanks() {
    while (AtBlank()) ++pos_;
  }
  void Step() { pos_ += cp_.CharLength(text_, pos_); }

  /// A field that does not open with a quote: up to a blank, comma or end.
  void ReadPlain(std::string& field) {
    size_t start = pos_;
    while (!AtEnd() && !AtBlank() && Current() != ',') Step();
    field.assign(text_, start, pos_ - start);
  }

  /// A field that opens with a quote; "" inside stands for one quote.  An
  /// unclosed field takes the rest of the text.
  void ReadQuoted(std::string& field) {
    field.clear();
    ++pos_;  // the opening quote
    size_t run = pos_;
    while (!AtEnd()) {
      if (Current() != '"') {
        Step();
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
  std::string_view text_;
  const CodePage& cp_;
  size_t pos_ = 0;
};

}  // namespace

void SplitFields(std::string_view text, StringList& list, const CodePage& cp) {
  list.clear();
  FieldScanner scan(text, cp);
  scan.SkipBlanks();
  while (!scan.AtEnd()) {
    std::string& field = list.emplace_back();
    if (scan.Current() == '"') {
      scan.ReadQuoted(field);
    } else {
      scan.ReadPlain(field);
    }
    scan.SkipBlanks();
    if (!scan.AtEnd() && scan.Current() == ',') {
      scan.Step();
      scan.SkipBlanks();
    }
  }
}

}  // namespace tabelko
