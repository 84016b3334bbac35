// The archive reader on any bytes taken as a ZIP file (the seeds are the
// servers' workbooks and documents and small archives, ZIP64 among them):
// it never reads out of bounds or hangs, and whatever it reads whole,
// libzip, checking the archive's consistency, reads to the same entries
// with the same contents.  The reader may refuse more than libzip does.
#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "office/zip_reader.h"

namespace {

using tabelko::office::ZipEntry;
using tabelko::office::ZipEntryReader;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// Zip bombs inflate a thousandfold: larger entries are not read.
constexpr uint64_t kMaxEntry = 4 << 20;

using Parts = std::vector<std::pair<std::string, std::string>>;

/// The entries the reader reads whole from |fd|; false when it refuses any.
bool ReadWithReader(int fd, Parts& parts) {
  std::vector<ZipEntry> entries;
  if (!tabelko::office::ReadZipDirectory(fd, entries).ok()) return false;
  std::string room(4096, '\0');
  for (const ZipEntry& entry : entries) {
    if (entry.size > kMaxEntry) return false;
    ZipEntryReader reader(fd, entry);
    std::string content;
    int64_t n;
    while ((n = reader.Read(room.data(), room.size())) > 0) {
      content.append(room.data(), static_cast<size_t>(n));
      Check(content.size() <= entry.size, "no more than the directory's size");
    }
    if (n < 0) return false;
    parts.emplace_back(entry.name, std::move(content));
  }
  return true;
}

Parts ReadWithLibzip(const uint8_t* data, size_t size) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  zip_error_fini(&error);
  Check(zip != nullptr, "libzip opens what the reader read whole");
  Parts parts;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    Check(zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) == 0, "libzip gives each entry's size");
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    Check(file != nullptr, "libzip opens each entry");
    std::string content(st.size, '\0');
    char probe;
    const bool whole = zip_fread(file, content.data(), content.size()) == static_cast<zip_int64_t>(st.size) &&
                       zip_fread(file, &probe, 1) == 0;  // the CRC is checked at the end
    zip_fclose(file);
    Check(whole, "libzip reads each entry whole");
    parts.emplace_back(st.name, std::move(content));
  }
  zip_discard(zip);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("archive", MFD_CLOEXEC);
  Check(fd >= 0, "a memory file");
  for (size_t at = 0; at < size;) {
    const ssize_t n = write(fd, data + at, size - at);
    Check(n > 0, "the bytes written");
    at += static_cast<size_t>(n);
  }
  Parts read;
  const bool whole = ReadWithReader(fd, read);
  close(fd);
  if (whole) Check(ReadWithLibzip(data, size) == read, "libzip reads the same entries and contents");
  return 0;
}
