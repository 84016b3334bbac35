// Archives written and read by libzip, the tests' reader independent of the
// program's own ZIP code.
#pragma once

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace tabelko::office::testing {

using ZipParts = std::vector<std::pair<std::string, std::string>>;

/// Writes |parts| into a new archive at |path|, each compressed by
/// |method| (ZIP_CM_STORE keeps its bytes as they are, to be damaged); ""
/// or what failed.
inline std::string WriteWithLibzip(const std::string& path, const ZipParts& parts, int32_t method) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) return "open failed";
  for (const auto& [name, data] : parts) {
    zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
    zip_int64_t index = zip_file_add(zip, name.c_str(), source, 0);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), method, 0);
  }
  return zip_close(zip) == 0 ? "" : "close failed";
}

/// The parts of the archive at |path| as libzip reads them, its consistency
/// and every CRC checked ("unreadable" in place of a part that fails).
inline ZipParts ReadWithLibzip(const std::string& path) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!zip) return {{"open failed", std::to_string(error)}};
  ZipParts parts;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    zip_int64_t n = file ? zip_fread(file, data.data(), data.size()) : -1;
    char probe;
    if (file && zip_fread(file, &probe, 1) != 0) n = -1;  // the CRC is checked at the end
    if (file) zip_fclose(file);
    parts.emplace_back(st.name, n == static_cast<zip_int64_t>(data.size()) ? data : "unreadable");
  }
  zip_discard(zip);
  return parts;
}

}  // namespace tabelko::office::testing
