/*
 * Checks the office code's XML scanner against libxml2, which serves as the reference. The same
 * bytes go through both, in pieces; the verdicts are compared first and then, where both accept,
 * the element counts and the last attribute value. The parser's side is gathered by a
 * start-element callback that writes into a result owned by the caller. At the top, a folder's
 * .xlsx and .docx archives are opened with libzip and each XML or .rels part is compared, one line
 * per disagreement.
 */
#include "office/tests/reference_xml.h"

#include <dirent.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tabelko::office::testing {

namespace {

void IgnoreMessage(void*, const char*, ...) {}

struct Counting {
  const PartExpectation* expected;
  ParserRead* read;
};

// Element names arrive with their prefix, as in "w:p", because the handler is a SAX1 one; the
// expected names must be spelled the same way.
void OnStart(void* self, const xmlChar* name, const xmlChar** attributes) {
  const auto& counting = *static_cast<Counting*>(self);
  if (!counting.expected) return;
  const std::string_view element(reinterpret_cast<const char*>(name));
  const PartExpectation& expected = *counting.expected;
  for (size_t i = 0; i < expected.counts.size(); ++i) {
    if (element == expected.counts[i].first) ++counting.read->counts[i];
  }
  if (expected.last_element.empty() || element != expected.last_element) return;
  // Cleared at each match, so the value belongs to the last such element even if it lacks the
  // attribute: <c r="A1"/><c/> ends with "", not "A1".
  counting.read->last_value.clear();
  for (; attributes && attributes[0]; attributes += 2) {
    if (std::string_view(reinterpret_cast<const char*>(attributes[0])) == expected.last_attribute) {
      counting.read->last_value = reinterpret_cast<const char*>(attributes[1]);
    }
  }
}

const char* FaultName(XmlScan::Fault fault) {
  switch (fault) {
    case XmlScan::Fault::kNone: return "none";
    case XmlScan::Fault::kCut: return "cut";
    case XmlScan::Fault::kEncoding: return "encoding";
    case XmlScan::Fault::kCharacter: return "character";
    case XmlScan::Fault::kMarkup: return "markup";
    case XmlScan::Fault::kNesting: return "nesting";
    case XmlScan::Fault::kAfterEnd: return "after the end";
    case XmlScan::Fault::kUnusual: return "unusual";
  }
  return "?";
}

// Counts {2, 5} and last value B1 give: 2 5 last "B1".
std::string Listed(const std::vector<uint64_t>& counts, std::string_view last) {
  std::string text;
  for (uint64_t n : counts) text += std::to_string(n) + " ";
  return text + "last \"" + std::string(last) + "\"";
}

}  // namespace

ParserRead ReadWithParser(std::string_view xml, const PartExpectation* expected) {
  ParserRead read;
  // Sized before parsing, since OnStart indexes the counts by position in the expected list.
  if (expected) read.counts.resize(expected->counts.size());
  // The parser's own messages (encoding errors) go nowhere: its verdict is read off it.
  xmlSetGenericErrorFunc(nullptr, &IgnoreMessage);
  Counting counting{expected, &read};
  xmlSAXHandlerV1 handler;
  std::memset(&handler, 0, sizeof handler);
  // Any value but libxml2's SAX2 magic number marks the handler as the shorter V1 struct, so no
  // fields past its end are read.
  handler.initialized = 1;
  handler.startElement = &OnStart;
  handler.warning = &IgnoreMessage;
  handler.error = &IgnoreMessage;
  handler.fatalError = &IgnoreMessage;
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> parser(
      xmlCreatePushParserCtxt(reinterpret_cast<xmlSAXHandler*>(&handler), &counting, nullptr, 0, nullptr),
      &xmlFreeParserCtxt);
  if (!parser) return read;
  xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET);
  // In pieces, as the archive gives them.
  constexpr size_t kPiece = 1 << 12;
  for (size_t at = 0; at < xml.size(); at += kPiece) {
    const size_t n = std::min(kPiece, xml.size() - at);
    if (xmlParseChunk(parser.get(), xml.data() + at, static_cast<int>(n), 0) != 0) break;
  }
  // The closing call makes the parser report input that stops early; empty input, which skips the
  // loop, is refused here too.
  xmlParseChunk(parser.get(), nullptr, 0, 1);
  // Both are needed: the parser can record an error and still leave wellFormed set.
  read.well_formed = parser->wellFormed != 0 && parser->errNo == 0;
  if (!read.well_formed) {
    const xmlError* error = xmlCtxtGetLastError(parser.get());
    // The message belongs to the parser context, so it is copied before the context is freed.
    read.error = error && error->message ? error->message : "not well-formed";
    while (!read.error.empty() && read.error.back() == '\n') read.error.pop_back();
  }
  return read;
}

// Returns "" on agreement, including when both refuse, whatever their reasons. |piece| must be
// above 0 or the feeding loop never advances; 150000 bytes with a piece of 65536 go in as 65536,
// 65536 and 18928.
std::string Disagreement(std::string_view name, std::string_view xml, const PartExpectation* expected,
                         size_t piece, bool stricter_allowed) {
  XmlScan scan(name, expected);
  for (size_t at = 0; at < xml.size(); at += piece) scan.Feed(xml.substr(at, piece));
  const bool scanned = scan.Finish().ok();
  const ParserRead parsed = ReadWithParser(xml, expected);
  const std::string part(name);
  if (!parsed.well_formed && scanned) return part + ": the scanner takes what the parser refuses: " + parsed.error;
  // Only the "unusual" fault can be excused; any other refusal of well-formed XML is reported even
  // when |stricter_allowed| is set.
  if (parsed.well_formed && !scanned &&
      !(stricter_allowed && scan.fault() == XmlScan::Fault::kUnusual)) {
    return part + ": the scanner refuses (" + FaultName(scan.fault()) + ") what the parser takes";
  }
  if (parsed.well_formed && scanned &&
      (scan.counts() != parsed.counts || (expected && scan.last_value() != parsed.last_value))) {
    return part + ": the scanner counts " + Listed(scan.counts(), scan.last_value()) + ", the parser " +
           Listed(parsed.counts, parsed.last_value);
  }
  return "";
}

// The result points to a static object, so callers may keep it; null means the part is not one of
// the large ones. The body names no last element, so only its counts are compared.
const PartExpectation* LargePartNames(std::string_view name) {
  static const PartExpectation kSheet{.part = "xl/worksheets/sheet1.xml",
                                      .counts = {{"row", 0}, {"c", 0}},
                                      .last_element = "c",
                                      .last_attribute = "r"};
  static const PartExpectation kBody{.part = "word/document.xml",
                                     .counts = {{"w:p", 0}, {"w:tbl", 0}, {"w:tr", 0}, {"w:tc", 0}}};
  if (name == kSheet.part) return &kSheet;
  if (name == kBody.part) return &kBody;
  return nullptr;
}

std::vector<std::string> ScannerDisagreements(const std::string& folder) {
  std::vector<std::string> found;
  DIR* dir = ::opendir(folder.c_str());
  // Returned as a finding, so an unreadable folder does not pass for one without disagreements.
  if (!dir) return {folder + ": cannot be listed"};
  std::vector<std::string> files;
  while (dirent* entry = ::readdir(dir)) {
    std::string file = entry->d_name;
    if (file.ends_with(".xlsx") || file.ends_with(".docx")) files.push_back(folder + "/" + file);
  }
  ::closedir(dir);
  for (const std::string& file : files) {
    int code = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (!zip) continue;  // a stand-in, or what the archive check refused
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
      const std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
      if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
      std::string xml;
      zip_file_t* entry = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
      char buffer[1 << 14];
      for (zip_int64_t n; entry && (n = zip_fread(entry, buffer, sizeof buffer)) > 0;) xml.append(buffer, static_cast<size_t>(n));
      if (entry) zip_fclose(entry);
      // The large parts pass both; a small one, which the program parses
      // whole, may hold what the scanner calls unusual (a line end after its root).
      const PartExpectation* large = LargePartNames(name);
      std::string differ = Disagreement(name, xml, large, 1 << 16, large == nullptr);
      if (!differ.empty()) found.push_back(file + ": " + differ);
    }
    zip_discard(zip);
  }
  return found;
}

}  // namespace tabelko::office::testing
