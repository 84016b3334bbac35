// A ZIP package written straight into a file: small parts deflated from
// memory, a large part deflated while it is still being made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "files/spool.h"

struct z_stream_s;

namespace tabelko::office {

/// One part deflated as it is written, into a spool in |folder| (raw
/// deflate at the package's level), its CRC-32 and sizes kept for its entry.
class DeflatedPart {
 public:
  explicit DeflatedPart(std::string folder);
  ~DeflatedPart();
  DeflatedPart(const DeflatedPart&) = delete;
  DeflatedPart& operator=(const DeflatedPart&) = delete;

  Status Write(std::string_view bytes);
  /// Ends the deflate stream; nothing may be written after.
  Status Finish();

  uint32_t crc() const { return crc_; }
  uint64_t size() const { return size_; }
  Spool& compressed() { return out_; }

 private:
  Status Deflate(std::string_view bytes, int flush);

  std::unique_ptr<z_stream_s> stream_;
  Spool out_;
  std::unique_ptr<char[]> chunk_;  ///< compressed bytes on their way to out_
  uint32_t crc_ = 0;
  uint64_t size_ = 0;
  bool open_ = false;  ///< the deflate stream holds memory
  bool finished_ = false;
  Status status_;
};

/// Writes a ZIP package into an empty file, entry by entry, then its
/// central directory.  Sizes and offsets from |zip64_from| on take the
/// ZIP64 fields (tests make it small).
class ZipWriter {
 public:
  explicit ZipWriter(int fd, uint64_t zip64_from = 0xFFFFFFFF);

  /// Adds |data| as part |name|, deflated.
  Status Add(std::string_view name, std::string_view data);
  /// Adds the finished |part| as part |name|, its deflated bytes copied;
  /// |progress| hears how much of them, in per cent.
  Status Add(std::string_view name, DeflatedPart& part, const std::function<void(int percent)>& progress = nullptr);
  /// Writes the central directory: the package is whole.
  Status Finish();

 private:
  struct Entry {
    std::string name;
    uint32_t crc;
    uint64_t size, compressed, offset;
  };
  Status Begin(Entry entry);
  Status Put(std::string_view bytes);
  bool Large(uint64_t n) const { return n >= zip64_from_; }

  int fd_;
  uint64_t zip64_from_;
  uint64_t offset_ = 0;
  uint16_t time_ = 0, date_ = 0;  ///< MS-DOS time of every entry
  std::vector<Entry> entries_;
};

}  // namespace tabelko::office
