/*
 * Streams one XML part through expat in 16 KiB blocks and stops at the first error. The reader
 * fills expat's own buffer, so no block is copied. For the content types part, a start-tag
 * callback gathers part names during the same parse, so that list is whole only after Parse
 * succeeds.
 */
#include "office/xml_part_check.h"

#include <expat.h>

#include <cstring>
#include <memory>

#include "platform/texts.h"

namespace tabelko::office {

namespace {

constexpr std::string_view kContentTypes = "[Content_Types].xml";

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

XmlPartCheck::XmlPartCheck(std::string_view name) : name_(name), content_types_(name == kContentTypes) {}

Status XmlPartCheck::Parse(const Reader& read) {
  // Names as written, prefix and all: no namespace processing.
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) return Status::Failure(TextFor(UserText::OutOfMemory));
  XML_SetUserData(parser.get(), this);
  if (content_types_) XML_SetStartElementHandler(parser.get(), &XmlPartCheck::OnStart);
  for (;;) {
    void* buffer = XML_GetBuffer(parser.get(), 1 << 14);
    if (!buffer) return Status::Failure(TextFor(UserText::OutOfMemory));
    const int64_t n = read(static_cast<char*>(buffer), 1 << 14);
    if (n < 0) return Status::Failure(name_);
    // The empty last block is parsed too, as final: only then does expat refuse a part cut off
    // inside an open element.
    if (XML_ParseBuffer(parser.get(), static_cast<int>(n), n == 0) != XML_STATUS_OK) {
      if (XML_GetErrorCode(parser.get()) == XML_ERROR_NO_MEMORY) return Status::Failure(TextFor(UserText::OutOfMemory));
      // Expat counts lines from 1 but columns from 0, so column 0 is reported as 1.
      return Status::Failure(FormatText(UserText::PartNotWellFormed, name_,
                                        static_cast<uint64_t>(XML_GetCurrentLineNumber(parser.get())),
                                        static_cast<uint64_t>(XML_GetCurrentColumnNumber(parser.get())) + 1));
    }
    if (n == 0) return {};
  }
}

void XmlPartCheck::OnStart(void* self, const char* name, const char** attributes) {
  // Compared with any prefix included, so "x:Override" is passed over.
  if (std::strcmp(name, "Override") != 0) return;
  auto& check = *static_cast<XmlPartCheck*>(self);
  for (; attributes && attributes[0]; attributes += 2) {
    // "/xl/workbook.xml" is kept as "xl/workbook.xml"; a value without the slash is skipped.
    if (std::strcmp(attributes[0], "PartName") == 0 && attributes[1][0] == '/') {
      check.named_parts_.emplace_back(attributes[1] + 1);
    }
  }
}

}  // namespace tabelko::office
