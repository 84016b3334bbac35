#include "office/archive_check.h"

#include <zip.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "loaded_library.h"
#include "office/inflate.h"
#include "office/library_io.h"
#include "office/xml_part_check.h"
#include "office/xml_scan.h"
#include "platform/texts.h"

namespace tabelko::office {

namespace {

// libzip's functions, bound when the first archive is checked.
struct LibZip {
  decltype(&::zip_discard) zip_discard = nullptr;
  decltype(&::zip_error_fini) zip_error_fini = nullptr;
  decltype(&::zip_error_init) zip_error_init = nullptr;
  decltype(&::zip_error_init_with_code) zip_error_init_with_code = nullptr;
  decltype(&::zip_error_strerror) zip_error_strerror = nullptr;
  decltype(&::zip_fclose) zip_fclose = nullptr;
  decltype(&::zip_file_strerror) zip_file_strerror = nullptr;
  decltype(&::zip_fopen_index) zip_fopen_index = nullptr;
  decltype(&::zip_fread) zip_fread = nullptr;
  decltype(&::zip_get_name) zip_get_name = nullptr;
  decltype(&::zip_get_num_entries) zip_get_num_entries = nullptr;
  decltype(&::zip_open_from_source) zip_open_from_source = nullptr;
  decltype(&::zip_source_filep_create) zip_source_filep_create = nullptr;
  decltype(&::zip_source_free) zip_source_free = nullptr;
  decltype(&::zip_stat_index) zip_stat_index = nullptr;
  decltype(&::zip_strerror) zip_strerror = nullptr;
  std::string failure;  ///< why they could not be had; empty once they are
};

const LibZip& Zip() {
  return BoundOnce<LibZip>(TABELKO_LIBZIP_SONAME, [](LoadedLibrary& library, LibZip& api) {
    TABELKO_BIND(library, api, zip_discard);
    TABELKO_BIND(library, api, zip_error_fini);
    TABELKO_BIND(library, api, zip_error_init);
    TABELKO_BIND(library, api, zip_error_init_with_code);
    TABELKO_BIND(library, api, zip_error_strerror);
    TABELKO_BIND(library, api, zip_fclose);
    TABELKO_BIND(library, api, zip_file_strerror);
    TABELKO_BIND(library, api, zip_fopen_index);
    TABELKO_BIND(library, api, zip_fread);
    TABELKO_BIND(library, api, zip_get_name);
    TABELKO_BIND(library, api, zip_get_num_entries);
    TABELKO_BIND(library, api, zip_open_from_source);
    TABELKO_BIND(library, api, zip_source_filep_create);
    TABELKO_BIND(library, api, zip_source_free);
    TABELKO_BIND(library, api, zip_stat_index);
    TABELKO_BIND(library, api, zip_strerror);
  });
}

struct ArchiveCloser {
  void operator()(zip_t* zip) const { Zip().zip_discard(zip); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { Zip().zip_fclose(file); }
};

// Pieces of a large part: few calls into the archive library, in the cache.
constexpr size_t kPiece = 1 << 16;
// Room for what a large part inflates to: the inflater keeps the last 32 KiB
// of each piece it made for the next, so a larger room copies less.
constexpr size_t kRoom = 1 << 18;

bool IsXmlPart(std::string_view name) { return name.ends_with(".xml") || name.ends_with(".rels"); }

const PartExpectation* ExpectationFor(std::span<const PartExpectation> expected, std::string_view name) {
  for (const PartExpectation& part : expected) {
    if (part.part == name) return &part;
  }
  return nullptr;
}

/// |name|'s failure as libzip words the error |code|.
Status EntryFailure(std::string_view name, int code) {
  zip_error_t error;
  Zip().zip_error_init_with_code(&error, code);
  Status failed = Status::Failure(std::string(name) + ": " + Zip().zip_error_strerror(&error));
  Zip().zip_error_fini(&error);
  return failed;
}

/// True when entry |index| is deflated as the large parts are: its stored
/// bytes can be inflated here, against its size and CRC in |stat|.
bool PlainlyDeflated(zip_t* zip, zip_uint64_t index, zip_stat_t& stat) {
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  return Zip().zip_stat_index(zip, index, 0, &stat) == 0 && (stat.valid & kNeeded) == kNeeded &&
         stat.comp_method == ZIP_CM_DEFLATE && stat.encryption_method == ZIP_EM_NONE;
}

// Inflates the deflated entry |index| from its stored bytes, each piece
// through |scan|: what libzip's reading does, without its copies and with a
// faster inflater and CRC.  The stream must end exactly where the entry
// does, and what it inflates to must have the size and the CRC of the
// central directory (which libzip found equal to the local header's).
Status InflateEntry(zip_t* zip, zip_uint64_t index, std::string_view name, const zip_stat_t& stat, XmlScan& scan,
                    bool& empty) {
  std::unique_ptr<zip_file_t, EntryCloser> entry(Zip().zip_fopen_index(zip, index, ZIP_FL_COMPRESSED));
  if (!entry) return Status::Failure(std::string(name) + ": " + Zip().zip_strerror(zip));
  std::unique_ptr<Inflate> inflater = NewInflate();
  if (!inflater) return Status::Failure(TextFor(UserText::OutOfMemory));
  std::unique_ptr<unsigned char[]> in(new unsigned char[kPiece]);
  std::unique_ptr<unsigned char[]> out(new unsigned char[kRoom]);
  // The next stored bytes into the inflater: how many, 0 at the entry's end, -1 on a failure.
  auto fill = [&]() -> zip_int64_t {
    const zip_int64_t n = Zip().zip_fread(entry.get(), in.get(), kPiece);
    inflater->Give(in.get(), n > 0 ? static_cast<size_t>(n) : 0);
    return n;
  };
  auto unread = [&] { return Status::Failure(std::string(name) + ": " + Zip().zip_file_strerror(entry.get())); };
  uint64_t size = 0;
  bool full = false;  // the last piece filled its room: more may come without input
  for (Inflate::Step step = Inflate::Step::kMore; step != Inflate::Step::kEnd;) {
    if (inflater->unused() == 0 && !full) {
      const zip_int64_t n = fill();
      if (n < 0) return unread();
      if (n == 0) return EntryFailure(name, ZIP_ER_EOF);
    }
    size_t made = 0;
    const size_t offered = inflater->unused();
    step = inflater->Next(out.get(), kRoom, made);
    if (step == Inflate::Step::kNoMemory) return Status::Failure(TextFor(UserText::OutOfMemory));
    // A step that neither reads nor makes a byte would be taken again forever.
    const bool stuck = step == Inflate::Step::kMore && made == 0 && inflater->unused() == offered && offered > 0;
    if (step == Inflate::Step::kBroken || stuck) return EntryFailure(name, ZIP_ER_COMPRESSED_DATA);
    full = made == kRoom;
    if (made > 0) empty = false;
    size += made;
    scan.Feed({reinterpret_cast<const char*>(out.get()), made});
  }
  // Bytes stored after the stream's end.
  if (inflater->unused() != 0) return EntryFailure(name, ZIP_ER_INCONS);
  if (const zip_int64_t n = fill(); n != 0) return n < 0 ? unread() : EntryFailure(name, ZIP_ER_INCONS);
  if (size != stat.size) return EntryFailure(name, ZIP_ER_INCONS);
  if (inflater->crc() != stat.crc) return EntryFailure(name, ZIP_ER_CRC);
  return scan.Finish();
}

// Reads entry |index| to its end (libzip checks the CRC there): a large
// part through |scan|, any other XML part through |xml|.  False in |empty|
// when the entry held a byte.
Status ReadEntry(zip_t* zip, zip_uint64_t index, std::string_view name, XmlScan* scan, XmlPartCheck* xml,
                 bool& empty) {
  if (zip_stat_t stat; scan && PlainlyDeflated(zip, index, stat)) {
    return InflateEntry(zip, index, name, stat, *scan, empty);
  }
  std::unique_ptr<zip_file_t, EntryCloser> entry(Zip().zip_fopen_index(zip, index, 0));
  if (!entry) return Status::Failure(std::string(name) + ": " + Zip().zip_strerror(zip));
  Status unread;
  auto read = [&](char* buffer, size_t size) -> int64_t {
    zip_int64_t n = Zip().zip_fread(entry.get(), buffer, size);
    if (n < 0 && unread.ok()) unread = Status::Failure(std::string(name) + ": " + Zip().zip_file_strerror(entry.get()));
    if (n > 0) empty = false;
    return n;
  };
  if (xml) {
    Status parsed = xml->Parse(read);
    return unread.ok() ? parsed : unread;
  }
  std::unique_ptr<char[]> piece(new char[kPiece]);
  for (int64_t n; (n = read(piece.get(), kPiece)) != 0;) {
    if (n < 0) return unread;
    if (scan) scan->Feed({piece.get(), static_cast<size_t>(n)});
  }
  return scan ? scan->Finish() : Status();
}

}  // namespace

Status VerifyArchive(int fd, std::span<const std::string_view> required, std::span<const PartExpectation> expected) {
  if (!Zip().failure.empty()) return Status::Failure(std::string(TextFor(UserText::ArchiveUnreadable)) + ": " + Zip().failure);
  FILE* stream = ReadingStream(fd);
  if (!stream) return Status::Failure(TextFor(UserText::ArchiveUnreadable));
  zip_error_t ze;
  Zip().zip_error_init(&ze);
  zip_source_t* source = Zip().zip_source_filep_create(stream, 0, -1, &ze);
  if (!source) std::fclose(stream);
  zip_t* raw = source ? Zip().zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
  if (!raw) {
    if (source) Zip().zip_source_free(source);
    Status failed = Status::Failure(Zip().zip_error_strerror(&ze));
    Zip().zip_error_fini(&ze);
    return failed;
  }
  Zip().zip_error_fini(&ze);
  std::unique_ptr<zip_t, ArchiveCloser> zip(raw);

  std::set<std::string, std::less<>> present;
  std::vector<std::string> named;
  const zip_int64_t count = Zip().zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = Zip().zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0);
    if (!name) return Status::Failure(Zip().zip_strerror(zip.get()));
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
    Status read = ReadEntry(zip.get(), static_cast<zip_uint64_t>(i), name, scan ? &*scan : nullptr,
                            xml ? &*xml : nullptr, empty);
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
