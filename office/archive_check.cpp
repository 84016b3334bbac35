#include "office/archive_check.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "office/xml_part_check.h"
#include "office/xml_scan.h"
#include "office/zip_reader.h"
#include "platform/texts.h"

namespace tabelko::office {

namespace {

// Room for what a large part inflates to: the inflater keeps the last 32 KiB
// of each piece it made for the next, so a larger room copies less.
constexpr size_t kRoom = 1 << 18;
// Pieces of any other part.
constexpr size_t kPiece = 1 << 16;

bool IsXmlPart(std::string_view name) { return name.ends_with(".xml") || name.ends_with(".rels"); }

const PartExpectation* ExpectationFor(std::span<const PartExpectation> expected, std::string_view name) {
  for (const PartExpectation& part : expected) {
    if (part.part == name) return &part;
  }
  return nullptr;
}

// Reads |entry| to its end, its size and CRC checked there: a large part
// through |scan|, in rooms the inflater fills straight, any other XML part
// through |xml|.  False in |empty| when the entry held a byte.
Status ReadEntry(int fd, const ZipEntry& entry, XmlScan* scan, XmlPartCheck* xml, bool& empty) {
  ZipEntryReader reader(fd, entry);
  auto read = [&](char* buffer, size_t size) -> int64_t {
    const int64_t n = reader.Read(buffer, size);
    if (n > 0) empty = false;
    return n;
  };
  if (xml) {
    Status parsed = xml->Parse(read);
    return reader.status().ok() ? parsed : reader.status();
  }
  const size_t room = scan ? kRoom : kPiece;
  std::unique_ptr<char[]> piece(new char[room]);
  for (int64_t n; (n = read(piece.get(), room)) != 0;) {
    if (n < 0) return reader.status();
    if (scan) scan->Feed({piece.get(), static_cast<size_t>(n)});
  }
  return scan ? scan->Finish() : Status();
}

}  // namespace

Status VerifyArchive(int fd, std::span<const std::string_view> required, std::span<const PartExpectation> expected) {
  std::vector<ZipEntry> entries;
  if (Status directory = ReadZipDirectory(fd, entries); !directory.ok()) return directory;

  std::set<std::string, std::less<>> present;
  std::vector<std::string> named;
  for (const ZipEntry& entry : entries) {
    const std::string& name = entry.name;
    // The parts the server counted are large: they are scanned, every
    // other XML part is parsed.
    const PartExpectation* expectation = ExpectationFor(expected, name);
    std::optional<XmlScan> scan;
    std::optional<XmlPartCheck> xml;
    if (expectation) {
      scan.emplace(name, expectation);
    } else if (IsXmlPart(name)) {
      xml.emplace(name);
    }
    bool empty = true;
    Status read = ReadEntry(fd, entry, scan ? &*scan : nullptr, xml ? &*xml : nullptr, empty);
    if (empty) return Status::Failure(FormatText(UserText::ArchivePartCut, name));
    if (!read.ok()) return read;
    if (scan) {
      if (Status held = scan->Compare(); !held.ok()) return held;
    }
    if (xml) named.insert(named.end(), xml->named_parts().begin(), xml->named_parts().end());
    present.insert(name);
  }
  for (std::string_view part : required) named.emplace_back(part);
  for (const PartExpectation& part : expected) named.emplace_back(part.part);
  for (const std::string& part : named) {
    if (!present.contains(part)) return Status::Failure(FormatText(UserText::ArchivePartMissing, part));
  }
  return {};
}

}  // namespace tabelko::office
