#include "office/xml_part_check.h"

#include <expat.h>

#include <cstring>

#include "platform/texts.h"

namespace tabelko::office {

namespace {

constexpr std::string_view kContentTypes = "[Content_Types].xml";

// True when the NUL-ended |name| is |expected|; most names differ in their
// first bytes, so this stops before a call to strcmp would have begun.
inline bool IsNamed(const char* name, const std::string& expected) {
  for (size_t i = 0; i < expected.size(); ++i) {
    if (name[i] != expected[i]) return false;
  }
  return name[expected.size()] == '\0';
}

// The value of attribute |name| among expat's name/value pairs; null when absent.
const char* Attribute(const char** attributes, const std::string& name) {
  for (const char** a = attributes; a[0]; a += 2) {
    if (IsNamed(a[0], name)) return a[1];
  }
  return nullptr;
}

}  // namespace

XmlPartCheck::XmlPartCheck(std::string_view name, const PartExpectation* expected)
    : parser_(XML_ParserCreate(nullptr)), name_(name), expected_(expected), content_types_(name == kContentTypes) {
  if (expected_) {
    for (const auto& [element, count] : expected_->counts) counted_.emplace_back(element);
    counts_.resize(counted_.size());
    last_element_ = expected_->last_element;
    last_attribute_ = expected_->last_attribute;
  }
  if (!parser_) return;
  XML_SetUserData(parser_, this);
  XML_SetStartElementHandler(parser_, &XmlPartCheck::OnStart);
}

XmlPartCheck::~XmlPartCheck() {
  if (parser_) XML_ParserFree(parser_);
}

char* XmlPartCheck::Buffer(size_t size) {
  return parser_ ? static_cast<char*>(XML_GetBuffer(parser_, static_cast<int>(size))) : nullptr;
}

Status XmlPartCheck::Parse(size_t size, bool last) {
  if (XML_ParseBuffer(parser_, static_cast<int>(size), last) == XML_STATUS_OK) return {};
  if (XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY) return Status::Failure(TextFor(UserText::OutOfMemory));
  return NotWellFormed();
}

Status XmlPartCheck::NotWellFormed() const {
  return Status::Failure(FormatText(UserText::PartNotWellFormed, name_,
                                    static_cast<uint64_t>(XML_GetCurrentLineNumber(parser_)),
                                    static_cast<uint64_t>(XML_GetCurrentColumnNumber(parser_))));
}

// Called for every element of the part, so it does as little as it can.
void XmlPartCheck::OnStart(void* self, const char* name, const char** attributes) {
  auto& check = *static_cast<XmlPartCheck*>(self);
  for (size_t i = 0; i < check.counted_.size(); ++i) {
    if (IsNamed(name, check.counted_[i])) ++check.counts_[i];
  }
  if (!check.last_element_.empty() && IsNamed(name, check.last_element_)) {
    const char* value = Attribute(attributes, check.last_attribute_);
    check.last_value_.assign(value ? value : "");
  }
  if (check.content_types_ && std::strcmp(name, "Override") == 0) {
    const char* part = Attribute(attributes, std::string("PartName"));
    if (part && part[0] == '/') check.named_parts_.emplace_back(part + 1);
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
