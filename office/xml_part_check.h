// One small XML part of a finished file (the content types, relationships,
// styles, workbook, properties) read whole by an XML parser, expat, as it
// comes out of the archive: well-formed to its end.  The large parts are
// read by the scanner instead (xml_scan.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace tabelko::office {

class XmlPartCheck {
 public:
  explicit XmlPartCheck(std::string_view name);

  /// Fills |buffer| with at most |size| bytes of the part; returns how many,
  /// 0 at its end, -1 on a failure (which the reader keeps to itself).
  using Reader = std::function<int64_t(char* buffer, size_t size)>;

  /// Parses the part that |read| gives to its end.  After a failure of
  /// |read| the result means nothing: the reader's failure is the one to give.
  Status Parse(const Reader& read);
  /// In [Content_Types].xml, the parts it names (without the leading '/').
  const std::vector<std::string>& named_parts() const { return named_parts_; }

 private:
  static void OnStart(void* self, const char* name, const char** attributes);

  std::string name_;
  bool content_types_;
  std::vector<std::string> named_parts_;
};

}  // namespace tabelko::office
