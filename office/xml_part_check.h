// One XML part of a finished file, read by an XML parser (libxml2's SAX
// parser, which pulls the part piece by piece as it comes out of the
// archive): well-formed to its end, and holding what the server wrote into it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "office/result.h"

struct _xmlError;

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

  /// Fills |buffer| with at most |size| bytes of the part; returns how many,
  /// 0 at its end, -1 on a failure (which the reader keeps to itself).
  using Reader = std::function<int64_t(char* buffer, size_t size)>;

  /// Parses the part that |read| gives to its end.  After a failure of
  /// |read| the result means nothing: the reader's failure is the one to give.
  Status Parse(const Reader& read);
  /// After Parse: the part against what the server wrote.
  Status Compare() const;
  /// In [Content_Types].xml, the parts it names (without the leading '/').
  const std::vector<std::string>& named_parts() const { return named_parts_; }

 private:
  /// What an element's name was found to be.  The parser keeps one copy of
  /// each name, so a name is known again by its address alone.
  struct Seen {
    const unsigned char* name = nullptr;
    int counted = -1;  ///< its index in counted_, -1 when it is not counted
    bool last = false;  ///< it is the element whose last value is expected
    bool part_name = false;  ///< it names a part in [Content_Types].xml
  };
  Seen Classify(const unsigned char* name) const;

  static void OnStart(void* self, const unsigned char* name, const unsigned char** attributes);
  /// The value of attribute |name| among the parser's NULL-ended name and
  /// value pairs; false when absent.
  static bool AttributeValue(const unsigned char** attributes, std::string_view name, std::string& value);
  static int ReadPiece(void* self, char* buffer, int size);
  /// The part is not well-formed, as the parser's last |error| says.
  Status NotWellFormed(const _xmlError* error) const;

  const Reader* read_ = nullptr;
  std::string name_;
  const PartExpectation* expected_;
  bool content_types_;
  std::vector<uint64_t> counts_;
  std::string last_value_;
  std::vector<std::string> named_parts_;
  std::array<Seen, 64> seen_{};  ///< by the address of the name, mixed
};

}  // namespace tabelko::office
