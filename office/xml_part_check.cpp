#include "office/xml_part_check.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <memory>

#include "office/loaded_library.h"
#include "platform/texts.h"

namespace tabelko::office {

namespace {

constexpr std::string_view kContentTypes = "[Content_Types].xml";

// True when the NUL-ended |text| is |expected|; most names differ in their
// first bytes, so this stops before a call to strcmp would have begun.
inline bool Equals(const unsigned char* text, std::string_view expected) {
  for (size_t i = 0; i < expected.size(); ++i) {
    if (text[i] != static_cast<unsigned char>(expected[i])) return false;
  }
  return text[expected.size()] == '\0';
}

// Errors are read off the parser afterwards, never printed.
void IgnoreMessage(void*, const char*, ...) {}

// libxml2's functions, bound when the first part is checked.
struct LibXml2 {
  decltype(&::xmlInitParser) xmlInitParser = nullptr;
  decltype(&::xmlCreateIOParserCtxt) xmlCreateIOParserCtxt = nullptr;
  decltype(&::xmlCtxtUseOptions) xmlCtxtUseOptions = nullptr;
  decltype(&::xmlParseDocument) xmlParseDocument = nullptr;
  decltype(&::xmlFreeParserCtxt) xmlFreeParserCtxt = nullptr;
  decltype(&::xmlCtxtGetLastError) xmlCtxtGetLastError = nullptr;
  std::string failure;  ///< why they could not be had; empty once they are
};

const LibXml2& LoadLibXml2() {
  return BoundOnce<LibXml2>(TABELKO_LIBXML2_SONAME, [](LoadedLibrary& library, LibXml2& api) {
    TABELKO_BIND(library, api, xmlInitParser);
    TABELKO_BIND(library, api, xmlCreateIOParserCtxt);
    TABELKO_BIND(library, api, xmlCtxtUseOptions);
    TABELKO_BIND(library, api, xmlParseDocument);
    TABELKO_BIND(library, api, xmlFreeParserCtxt);
    TABELKO_BIND(library, api, xmlCtxtGetLastError);
    if (library.failure().empty()) api.xmlInitParser();
  });
}

}  // namespace

XmlPartCheck::XmlPartCheck(std::string_view name, const PartExpectation* expected)
    : name_(name), expected_(expected), content_types_(name == kContentTypes) {
  if (expected_) counts_.resize(expected_->counts.size());
}

XmlPartCheck::~XmlPartCheck() = default;

Status XmlPartCheck::Parse(const Reader& read) {
  // Only the start of each element is wanted: no text, no tree.  The parser
  // pulls the part as it goes, so a long text never waits whole in memory.
  // Names are taken as written, prefix and all, so the parser's first
  // interface serves: it checks the same well-formedness without resolving
  // namespaces, at about two thirds of the cost on a document's markup.
  const LibXml2& xml = LoadLibXml2();
  if (!xml.failure.empty()) return Status::Failure(xml.failure);
  xmlSAXHandlerV1 handler;
  std::memset(&handler, 0, sizeof handler);
  handler.initialized = 1;
  handler.startElement = &XmlPartCheck::OnStart;
  handler.warning = &IgnoreMessage;
  handler.error = &IgnoreMessage;
  handler.fatalError = &IgnoreMessage;
  read_ = &read;
  std::unique_ptr<xmlParserCtxt, decltype(xml.xmlFreeParserCtxt)> parser(
      xml.xmlCreateIOParserCtxt(reinterpret_cast<xmlSAXHandler*>(&handler), this, &XmlPartCheck::ReadPiece, nullptr, this, XML_CHAR_ENCODING_NONE),
      xml.xmlFreeParserCtxt);
  if (!parser) return Status::Failure(TextFor(UserText::OutOfMemory));
  // Nothing a part names is ever fetched.
  xml.xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET);
  const bool parsed = xml.xmlParseDocument(parser.get()) == 0 && parser->wellFormed;
  read_ = nullptr;
  if (parser->errNo == XML_ERR_NO_MEMORY) return Status::Failure(TextFor(UserText::OutOfMemory));
  if (!parsed) return NotWellFormed(xml.xmlCtxtGetLastError(parser.get()));
  // Whatever the parser left unread would be bytes past the document's end.
  char rest[1];
  if (read(rest, sizeof rest) != 0) return NotWellFormed(xml.xmlCtxtGetLastError(parser.get()));
  return {};
}

int XmlPartCheck::ReadPiece(void* self, char* buffer, int size) {
  const int64_t n = (*static_cast<XmlPartCheck*>(self)->read_)(buffer, static_cast<size_t>(size));
  return static_cast<int>(n);
}

Status XmlPartCheck::NotWellFormed(const _xmlError* error) const {
  const int line = error ? error->line : 0, column = error ? error->int2 : 0;
  return Status::Failure(FormatText(UserText::PartNotWellFormed, name_, static_cast<uint64_t>(line),
                                    static_cast<uint64_t>(column)));
}

bool XmlPartCheck::AttributeValue(const unsigned char** attributes, std::string_view name, std::string& value) {
  for (; attributes && attributes[0]; attributes += 2) {
    if (Equals(attributes[0], name)) {
      value.assign(reinterpret_cast<const char*>(attributes[1]));
      return true;
    }
  }
  return false;
}

XmlPartCheck::Seen XmlPartCheck::Classify(const unsigned char* name) const {
  Seen seen{.name = name};
  if (expected_) {
    for (size_t i = 0; i < expected_->counts.size(); ++i) {
      if (Equals(name, expected_->counts[i].first)) seen.counted = static_cast<int>(i);
    }
    seen.last = !expected_->last_element.empty() && Equals(name, expected_->last_element);
  }
  seen.part_name = content_types_ && Equals(name, "Override");
  return seen;
}

// Called for every element of the part, so it does as little as it can.
void XmlPartCheck::OnStart(void* self, const unsigned char* name, const unsigned char** attributes) {
  auto& check = *static_cast<XmlPartCheck*>(self);
  // The names lie side by side, a few bytes apart: their addresses are mixed
  // so that neighbours take different slots.
  const uint64_t mixed = reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15ull;
  Seen& seen = check.seen_[mixed >> 58];
  if (seen.name != name) seen = check.Classify(name);
  if (seen.counted >= 0) ++check.counts_[static_cast<size_t>(seen.counted)];
  if (seen.last && !AttributeValue(attributes, check.expected_->last_attribute, check.last_value_)) {
    check.last_value_.clear();
  }
  if (seen.part_name) {
    std::string part;
    if (AttributeValue(attributes, "PartName", part) && part.starts_with('/')) {
      check.named_parts_.push_back(part.substr(1));
    }
  }
}

Status XmlPartCheck::Compare() const {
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

}  // namespace tabelko::office
