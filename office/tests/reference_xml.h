// The scanner of large parts held to an XML parser: libxml2 reads the same
// bytes, and the two must agree.  For the tests and the fuzzers only; the
// program itself never loads libxml2.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "office/xml_scan.h"

namespace tabelko::office::testing {

/// What libxml2's SAX parser (names as written, no namespaces) reads in
/// |xml|, counting the elements of |expected| as the scanner does.
struct ParserRead {
  bool well_formed = false;
  std::vector<uint64_t> counts;
  std::string last_value;
  std::string error;  ///< the parser's message when not well-formed
};
ParserRead ReadWithParser(std::string_view xml, const PartExpectation* expected);

/// Where the scanner, fed |xml| in pieces of |piece| bytes, and the parser
/// disagree; empty when they agree.  They agree when both refuse, or both
/// accept with the same counts and last value.  With |stricter_allowed|
/// the scanner may also refuse what it calls unusual (markup the servers
/// never write) where the parser accepts.
std::string Disagreement(std::string_view name, std::string_view xml, const PartExpectation* expected,
                         size_t piece, bool stricter_allowed);

/// The expectation the servers give the large part |name| (with no counts
/// written: only its element names matter here), or null for a small part.
const PartExpectation* LargePartNames(std::string_view name);

/// For every XML part of every .xlsx and .docx in |folder|: where the
/// scanner and the parser disagree on it.
std::vector<std::string> ScannerDisagreements(const std::string& folder);

}  // namespace tabelko::office::testing
