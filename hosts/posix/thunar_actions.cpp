#include "hosts/posix/thunar_actions.h"

#include <expat.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

namespace tabelko {

namespace {

struct ParserDeleter {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<XML_ParserStruct, ParserDeleter>;

// What the handlers gather while expat reads the file.  Depth 0 is the
// root, the actions are at depth 1 and their fields at depth 2.
struct Reading {
  XML_Parser parser = nullptr;
  int depth = 0;
  UcaLayout layout;
  size_t root_open = 0;
  std::optional<UcaUnreadable> wrong_root;
  bool in_action = false;
  UcaLayout::OwnAction action;
  std::string unique_id;
  std::string* text = nullptr;  ///< the field whose characters are being read
};

size_t EventBegin(XML_Parser parser) { return static_cast<size_t>(XML_GetCurrentByteIndex(parser)); }
size_t EventEnd(XML_Parser parser) { return EventBegin(parser) + static_cast<size_t>(XML_GetCurrentByteCount(parser)); }

UcaUnreadable Position(XML_Parser parser) {
  return {static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)),
          static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser)) + 1};
}

std::string_view Trimmed(std::string_view s) {
  const char* blanks = " \t\r\n";
  size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** /*attributes*/) {
  auto& r = *static_cast<Reading*>(data);
  std::string_view element(name);
  if (r.depth == 0) {
    if (element != "actions") {
      r.wrong_root = Position(r.parser);
      XML_StopParser(r.parser, XML_FALSE);
      return;
    }
    r.root_open = EventBegin(r.parser);
  } else if (r.depth == 1 && element == "action") {
    r.in_action = true;
    r.action = {EventBegin(r.parser), 0, {}};
    r.unique_id.clear();
  } else if (r.depth == 2 && r.in_action) {
    r.text = element == "unique-id" ? &r.unique_id : element == "command" ? &r.action.command : nullptr;
  }
  ++r.depth;
}

void XMLCALL EndElement(void* data, const XML_Char* /*name*/) {
  auto& r = *static_cast<Reading*>(data);
  --r.depth;
  if (r.depth == 2) {
    r.text = nullptr;
  } else if (r.depth == 1 && r.in_action) {
    r.in_action = false;
    r.action.end = EventEnd(r.parser);
    if (Trimmed(r.unique_id) == kThunarActionId) r.layout.own.push_back(r.action);
  } else if (r.depth == 0) {
    // An empty element's end comes after its one tag, with nothing of its own.
    r.layout.root_empty = XML_GetCurrentByteCount(r.parser) == 0;
    r.layout.root_close = r.layout.root_empty ? r.root_open : EventBegin(r.parser);
    r.layout.root_close_end = EventEnd(r.parser);
  }
}

void XMLCALL CharacterData(void* data, const XML_Char* s, int length) {
  auto& r = *static_cast<Reading*>(data);
  if (r.text) r.text->append(s, static_cast<size_t>(length));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

struct Span {
  size_t begin;
  size_t end;
};

// The element at [begin, end) with the blanks before it and the line end
// after it, when nothing else shares its lines.
Span WithItsLines(std::string_view xml, size_t begin, size_t end) {
  size_t b = begin;
  while (b > 0 && IsBlank(xml[b - 1])) --b;
  size_t e = end;
  while (e < xml.size() && IsBlank(xml[e])) ++e;
  bool alone_before = b == 0 || xml[b - 1] == '\n';
  if (!alone_before) return {begin, end};
  if (e == xml.size()) return {b, e};
  if (xml[e] == '\n') return {b, e + 1};
  if (xml.compare(e, 2, "\r\n") == 0) return {b, e + 2};
  return {begin, end};
}

std::string MarkupEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// |s| with every |from| replaced by |to|.
std::string Replaced(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s.compare(i, from.size(), from) == 0) {
      out += to;
      i += from.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

// |xml| with the own actions cut out, copied up to |until|; |at| is where
// the copy stopped in |xml|.
std::string CopyWithoutOwn(std::string_view xml, const UcaLayout& layout, size_t until, size_t& at) {
  std::string out;
  at = 0;
  for (const UcaLayout::OwnAction& action : layout.own) {
    Span span = WithItsLines(xml, action.begin, action.end);
    out.append(xml.substr(at, span.begin - at));
    at = span.end;
  }
  if (until > at) {
    out.append(xml.substr(at, until - at));
    at = until;
  }
  return out;
}

}  // namespace

std::variant<UcaLayout, UcaUnreadable> ReadUcaLayout(std::string_view xml) {
  // Thunar reads the file as UTF-8 whatever it declares, and so does this.
  Parser parser(XML_ParserCreate("UTF-8"));
  if (!parser) throw std::bad_alloc();
  Reading reading;
  reading.parser = parser.get();
  XML_SetUserData(parser.get(), &reading);
  XML_SetElementHandler(parser.get(), StartElement, EndElement);
  XML_SetCharacterDataHandler(parser.get(), CharacterData);
  // Parsed in one piece, so that byte indexes count from the file's start.
  if (xml.size() > static_cast<size_t>(INT32_MAX)) return UcaUnreadable{0, 0};
  if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK) {
    if (XML_GetErrorCode(parser.get()) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
    return reading.wrong_root ? *reading.wrong_root : Position(parser.get());
  }
  return reading.layout;
}

std::string UcaWithoutOwnActions(std::string_view xml, const UcaLayout& layout) {
  size_t at = 0;
  std::string out = CopyWithoutOwn(xml, layout, 0, at);
  out.append(xml.substr(at));
  return out;
}

std::string UcaWithOwnAction(std::string_view xml, const UcaLayout& layout, const std::string& program) {
  const std::string action = ThunarActionText(program);
  size_t at = 0;
  std::string out;
  if (layout.root_empty) {
    out = CopyWithoutOwn(xml, layout, layout.root_close, at);
    out += "<actions>\n" + action + "</actions>";
    at = layout.root_close_end;
  } else {
    // On lines of its own before that of </actions>, when that tag starts
    // its line, so the file keeps Thunar's shape; else right before the tag,
    // so that taking it out again gives back the very bytes.
    size_t place = layout.root_close;
    while (place > 0 && IsBlank(xml[place - 1])) --place;
    bool line_start = place == 0 || xml[place - 1] == '\n';
    if (!line_start) place = layout.root_close;
    out = CopyWithoutOwn(xml, layout, place, at);
    out += line_start ? action : action.substr(0, action.size() - 1);
  }
  out.append(xml.substr(at));
  return out;
}

std::string EmptyUcaFile() { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n"; }

std::string ThunarCommandFor(const std::string& program) {
  // Thunar replaces its %-codes first, then hands the line to /bin/sh.
  std::string command(1, '\'');
  return command.append(Replaced(Replaced(program, "%", "%%"), "'", "'\\''")).append("' %f");
}

std::string ThunarActionText(const std::string& program) {
  return "<action>\n"
         "\t<icon>tabelko</icon>\n"
         "\t<name>Tabelko</name>\n"
         "\t<unique-id>" + std::string(kThunarActionId) + "</unique-id>\n"
         "\t<command>" + MarkupEscaped(ThunarCommandFor(program)) + "</command>\n"
         "\t<description></description>\n"
         "\t<patterns>*</patterns>\n"
         "\t<text-files/>\n"
         "</action>\n";
}

std::string ProgramOfCommand(std::string_view command) {
  std::string line = Replaced(command, "%%", "%");
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  std::string word;
  while (i < line.size() && !IsBlank(line[i]) && line[i] != '\n') {
    char c = line[i++];
    if (c == '\'') {
      size_t close = line.find('\'', i);
      if (close == std::string::npos) return {};
      word.append(line, i, close - i);
      i = close + 1;
    } else if (c == '"') {
      for (; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && std::string_view("$`\"\\").find(line[i + 1]) != std::string_view::npos) ++i;
        word += line[i];
      }
      if (i == line.size()) return {};
      ++i;
    } else if (c == '\\' && i < line.size()) {
      word += line[i++];
    } else {
      word += c;
    }
  }
  return word;
}

}  // namespace tabelko
