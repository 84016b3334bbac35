// SplitFields against a character-level state machine of the comma-text
// rule, in a single-byte code page and in code page 932, plus the properties
// callers lean on: nothing past a NUL is read, fields are views into the text
// but for a quoted one holding "", quote-free lines never keep a separator
// inside a field, and quoting every field gives the fields back.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Project1/base/fields.h"

namespace {

using tabelko::CodePage;
using tabelko::StringList;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// The text cut into characters: a lead byte followed by any byte but NUL is
// one character of two bytes.  The text ends at its first NUL.
std::vector<std::string_view> Characters(std::string_view text, const CodePage& cp) {
  std::vector<std::string_view> chars;
  size_t i = 0;
  while (i < text.size() && text[i] != '\0') {
    bool pair = cp.IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() && text[i + 1] != '\0';
    chars.push_back(text.substr(i, pair ? 2 : 1));
    i += pair ? 2 : 1;
  }
  return chars;
}

bool IsBlank(std::string_view c) { return c.size() == 1 && static_cast<unsigned char>(c[0]) <= 0x20; }
bool Is(std::string_view c, char b) { return c.size() == 1 && c[0] == b; }

struct Expected {
  StringList fields;
  bool last_unclosed = false;  ///< the last field opened with a quote that never closed
};

// The rule as a state machine over characters, written apart from the
// scanner it checks.
Expected Reference(std::string_view text, const CodePage& cp) {
  enum class State { BeforeField, Plain, Quoted, QuoteSeen, AfterField };
  Expected out;
  State state = State::BeforeField;
  std::string field;
  auto emit = [&] {
    out.fields.push_back(field);
    field.clear();
  };
  auto begin = [&](std::string_view c) {
    if (Is(c, '"')) {
      state = State::Quoted;
    } else {
      field.assign(c);
      state = State::Plain;
    }
  };
  for (std::string_view c : Characters(text, cp)) {
    switch (state) {
      case State::BeforeField:
        if (Is(c, ',')) {
          emit();
        } else if (!IsBlank(c)) {
          begin(c);
        }
        break;
      case State::AfterField:
        if (Is(c, ',')) {
          state = State::BeforeField;
        } else if (!IsBlank(c)) {
          begin(c);
        }
        break;
      case State::Plain:
        if (Is(c, ',')) {
          emit();
          state = State::BeforeField;
        } else if (IsBlank(c)) {
          emit();
          state = State::AfterField;
        } else {
          field += c;
        }
        break;
      case State::Quoted:
        if (Is(c, '"')) {
          state = State::QuoteSeen;
        } else {
          field += c;
        }
        break;
      case State::QuoteSeen:
        if (Is(c, '"')) {
          field += '"';
          state = State::Quoted;
        } else {
          emit();
          if (Is(c, ',')) {
            state = State::BeforeField;
          } else if (IsBlank(c)) {
            state = State::AfterField;
          } else {
            begin(c);
          }
        }
        break;
    }
  }
  if (state == State::Plain || state == State::QuoteSeen) emit();
  if (state == State::Quoted) {
    emit();
    out.last_unclosed = true;
  }
  return out;
}

// Either form of an unclosed last field is acceptable: all of the rest of
// the text, or the rest less its final byte.
bool Matches(const StringList& got, const Expected& want) {
  if (got.size() != want.fields.size()) return false;
  for (size_t k = 0; k < got.size(); ++k) {
    if (got[k] == want.fields[k]) continue;
    bool last = k + 1 == got.size();
    const std::string& full = want.fields[k];
    if (!(last && want.last_unclosed && !full.empty() && got[k] == full.substr(0, full.size() - 1))) return false;
  }
  return true;
}

// Splits a copy of |text| whose bytes after the first NUL are poisoned, so
// that any read past the NUL stops the run.
StringList SplitGuarded(std::string_view text, const CodePage& cp) {
  std::vector<char> copy(text.begin(), text.end());
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos && nul + 1 < copy.size()) {
    ASAN_POISON_MEMORY_REGION(copy.data() + nul + 1, copy.size() - nul - 1);
  }
  StringList list = {"left over"};
  std::string_view guarded(copy.data(), copy.size());
  tabelko::SplitFields(guarded, list, cp);
  // The writers' way: every field a view into the text, except a quoted
  // field holding "", which comes from the one scratch string.
  std::string scratch;
  tabelko::FieldCursor fields(guarded, cp, scratch);
  size_t k = 0;
  for (std::string_view field; fields.Next(field); ++k) {
    bool inside = field.data() >= copy.data() && field.data() + field.size() <= copy.data() + copy.size();
    Check(inside || field.data() == scratch.data(), "a field neither in the text nor in the scratch");
    Check(k < list.size() && field == list[k], "the cursor and SplitFields differ");
  }
  Check(k == list.size(), "the cursor and SplitFields differ in number");
  // A short string grows to twice its built-in room at least.
  Check(scratch.capacity() <= std::max(copy.size(), 2 * std::string().capacity()), "the scratch grew past the text");
  ASAN_UNPOISON_MEMORY_REGION(copy.data(), copy.size());
  return list;
}

// No character start inside a field is a blank or a comma.
bool HoldsSeparator(const std::string& field, const CodePage& cp) {
  for (std::string_view c : Characters(field, cp)) {
    if (IsBlank(c) || Is(c, ',')) return true;
  }
  return false;
}

std::string Quote(const std::string& field) {
  std::string out = "\"";
  for (char c : field) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + '"';
}

// Quoting keeps a field whole unless a lead byte in it would swallow the
// quote that follows it.
bool QuotesCleanly(const std::string& field, const CodePage& cp) {
  for (size_t i = 0; i < field.size(); ++i) {
    if (!cp.IsLeadByte(static_cast<unsigned char>(field[i]))) continue;
    if (i + 1 == field.size() || field[i + 1] == '"') return false;
    ++i;
  }
  return true;
}

void CheckOne(std::string_view text, const CodePage& cp) {
  StringList got = SplitGuarded(text, cp);
  Check(Matches(got, Reference(text, cp)), "fields differ from the reference");

  std::string_view before_nul = text.substr(0, text.find('\0'));
  for (const std::string& field : got) Check(field.find('\0') == std::string::npos, "NUL inside a field");
  if (before_nul.find('"') == std::string_view::npos) {
    for (const std::string& field : got) Check(!HoldsSeparator(field, cp), "separator inside an unquoted field");
  }

  bool clean = true;
  std::string quoted;
  for (const std::string& field : got) {
    clean = clean && QuotesCleanly(field, cp);
    if (!quoted.empty()) quoted += ',';
    quoted += Quote(field);
  }
  if (clean) {
    StringList again;
    tabelko::SplitFields(quoted, again, cp);
    Check(again == got, "quoted fields do not split back into themselves");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckOne(text, CodePage::SingleByte());
  CheckOne(text, CodePage::Cp932());
  return 0;
}
