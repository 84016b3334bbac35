// The scanner of large parts alone, against libxml2: the fuzz input is a
// part (the seeds are real parts the servers wrote; the fuzzer cuts and
// alters them), read by both, in pieces of a size the input decides.  A part
// the parser refuses, the scanner refuses; a part both take, both count
// alike.  The scanner may refuse more, but only markup the servers never
// write.  And in the input's pieces it finds what it finds byte by byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "office/tests/reference_xml.h"
#include "office/xml_scan.h"

namespace {

// What the scanner finds in |part| fed in pieces of |piece| bytes: the
// fault with its line and column, the counts and the last value.
std::string Scanned(const char* name, std::string_view part, const tabelko::office::PartExpectation* expected,
                    size_t piece) {
  tabelko::office::XmlScan scan(name, expected);
  for (size_t at = 0; at < part.size(); at += piece) scan.Feed(part.substr(at, piece));
  const tabelko::Status status = scan.Finish();
  std::string found = std::to_string(static_cast<int>(scan.fault())) + " " + status.reason() + " counts";
  for (uint64_t count : scan.counts()) found += " " + std::to_string(count);
  return found + " last " + std::string(scan.last_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view part(reinterpret_cast<const char*>(data), size);
  // Counted as the sheet or as the document's body, whichever it looks like.
  const bool body = part.find("<w:") != std::string_view::npos;
  const char* name = body ? "word/document.xml" : "xl/worksheets/sheet1.xml";
  // Pieces of 1 to 64 bytes, or of the archive check's own size.
  const size_t piece = size > 0 && data[size - 1] % 4 == 0 ? size_t{1} << 16 : 1 + size % 64;
  const tabelko::office::PartExpectation* expected = tabelko::office::testing::LargePartNames(name);
  const std::string differ = tabelko::office::testing::Disagreement(name, part, expected, piece, true);
  if (!differ.empty()) {
    std::fprintf(stderr, "the scanner and the parser disagree: %s\n", differ.c_str());
    std::abort();
  }
  // Markup met before is read at once only where a piece holds it whole:
  // in pieces of one byte, all is read tag by tag, and must find the same.
  const std::string whole = Scanned(name, part, expected, piece), bytewise = Scanned(name, part, expected, 1);
  if (whole != bytewise) {
    std::fprintf(stderr, "the scanner finds %s in pieces of %zu, %s byte by byte\n", whole.c_str(), piece,
                 bytewise.c_str());
    std::abort();
  }
  return 0;
}
