#include "office/archive_check.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/texts.h"

namespace tabelko::office {

namespace {

struct ArchiveCloser {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

bool IsXmlPart(std::string_view name) { return name.ends_with(".xml") || name.ends_with(".rels"); }

const PartExpectation* ExpectationFor(std::span<const PartExpectation> expected, std::string_view name) {
  for (const PartExpectation& part : expected) {
    if (part.part == name) return &part;
  }
  return nullptr;
}

// Reads entry |index| to its end (libzip checks the CRC there), through
// |xml| when it is an XML part.  False in |empty| when the entry held a byte.
Status ReadEntry(zip_t* zip, zip_uint64_t index, std::string_view name, XmlPartCheck* xml, bool& empty) {
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(zip, index, 0));
  if (!entry) return Status::Failure(std::string(name) + ": " + zip_strerror(zip));
  Status unread;
  auto read = [&](char* buffer, size_t size) -> int64_t {
    zip_int64_t n = zip_fread(entry.get(), buffer, size);
    if (n < 0 && unread.ok()) unread = Status::Failure(std::string(name) + ": " + zip_file_strerror(entry.get()));
    if (n > 0) empty = false;
    return n;
  };
  if (xml) {
    Status parsed = xml->Parse(read);
    return unread.ok() ? parsed : unread;
  }
  char piece[1 << 12];
  for (zip_int64_t n; (n = read(piece, sizeof piece)) != 0;) {
    if (n < 0) return unread;
  }
  return {};
}

}  // namespace

Status VerifyArchive(int fd, std::span<const std::string_view> required, std::span<const PartExpectation> expected) {
  int copy = ::dup(fd);
  FILE* stream = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
  if (!stream) {
    if (copy >= 0) ::close(copy);
    return Status::Failure(TextFor(UserText::ArchiveUnreadable));
  }
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* source = zip_source_filep_create(stream, 0, -1, &ze);
  if (!source) std::fclose(stream);
  zip_t* raw = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
  if (!raw) {
    if (source) zip_source_free(source);
    Status failed = Status::Failure(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return failed;
  }
  zip_error_fini(&ze);
  std::unique_ptr<zip_t, ArchiveCloser> zip(raw);

  std::set<std::string, std::less<>> present;
  std::vector<std::string> named;
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0);
    if (!name) return Status::Failure(zip_strerror(zip.get()));
    std::optional<XmlPartCheck> xml;
    if (IsXmlPart(name)) xml.emplace(name, ExpectationFor(expected, name));
    bool empty = true;
    Status read = ReadEntry(zip.get(), static_cast<zip_uint64_t>(i), name, xml ? &*xml : nullptr, empty);
    if (empty) return Status::Failure(FormatText(UserText::ArchivePartCut, name));
    if (!read.ok()) return read;
    if (xml) {
      if (Status held = xml->Compare(); !held.ok()) return held;
      named.insert(named.end(), xml->named_parts().begin(), xml->named_parts().end());
    }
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
