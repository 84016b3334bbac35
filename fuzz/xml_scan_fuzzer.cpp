// The scanner of large parts alone, against libxml2: the fuzz input is a
// part (the seeds are real parts the servers wrote; the fuzzer cuts and
// alters them), read by both, in pieces of a size the input decides.  A part
// the parser refuses, the scanner refuses; a part both take, both count
// alike.  The scanner may refuse more, but only markup the servers never
// write.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "office/tests/reference_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view part(reinterpret_cast<const char*>(data), size);
  // Counted as the sheet or as the document's body, whichever it looks like.
  const bool body = part.find("<w:") != std::string_view::npos;
  const char* name = body ? "word/document.xml" : "xl/worksheets/sheet1.xml";
  // Pieces of 1 to 64 bytes, or of the archive check's own size.
  const size_t piece = size > 0 && data[size - 1] % 4 == 0 ? size_t{1} << 16 : 1 + size % 64;
  const std::string differ =
      tabelko::office::testing::Disagreement(name, part, tabelko::office::testing::LargePartNames(name), piece, true);
  if (!differ.empty()) {
    std::fprintf(stderr, "the scanner and the parser disagree: %s\n", differ.c_str());
    std::abort();
  }
  return 0;
}
