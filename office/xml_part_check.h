// One XML part of a finished file, read by an XML parser (expat) piece by
// piece as it comes out of the archive: well-formed to its end, and holding
// what the server wrote into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "office/result.h"

struct XML_ParserStruct;

namespace tabelko::office {

/// What the server wrote into one part: how many elements of some names,
/// and the value of one attribute of the last element of one name.
struct PartExpectation {
  std::string_view part{};
  std::vector<std::pair<std::string_view, uint64_t>> counts{};
  std::string_view last_element{};  ///< empty when no last value is expected
  std::string_view last_attribute{};
  std::string last_value{};
};

class XmlPartCheck {
 public:
  /// Reads the part |name|, compared with |expected| when that is not null.
  XmlPartCheck(std::string_view name, const PartExpectation* expected);
  ~XmlPartCheck();
  XmlPartCheck(const XmlPartCheck&) = delete;
  XmlPartCheck& operator=(const XmlPartCheck&) = delete;

  /// Room for the next |size| bytes of the part; null when memory ran out.
  char* Buffer(size_t size);
  /// Parses the |size| bytes put into Buffer(); |last| after the part's end.
  Status Parse(size_t size, bool last);
  /// After the last piece: the part against what the server wrote.
  Status Compare() const;
  /// In [Content_Types].xml, the parts it names (without the leading '/').
  const std::vector<std::string>& named_parts() const { return named_parts_; }

 private:
  static void OnStart(void* self, const char* name, const char** attributes);
  Status NotWellFormed() const;

  XML_ParserStruct* parser_;
  std::string name_;
  const PartExpectation* expected_;
  bool content_types_;
  std::vector<std::string> counted_;  ///< the names of expected_->counts, each ended by NUL
  std::string last_element_;
  std::string last_attribute_;
  std::vector<uint64_t> counts_;
  std::string last_value_;
  std::vector<std::string> named_parts_;
};

}  // namespace tabelko::office
