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

struct z_stream_s;

namespace tabelko::office {

/// One part deflated as it is written (raw deflate at the package's
/// level): its compressed bytes go to |out| as they come, its CRC-32 and
/// sizes are kept for its entry.
class DeflatedPart {
 public:
  using Output = std::function<Status(std::string_view compressed)>;

  explicit DeflatedPart(Output out);
  ~DeflatedPart();
  DeflatedPart(const DeflatedPart&) = delete;
  DeflatedPart& operator=(const DeflatedPart&) = delete;

  Status Write(std::string_view bytes);
  /// Ends the deflate stream; nothing may be written after.
  Status Finish();

  uint32_t crc() const { return crc_; }
  uint64_t size() const { return size_; }
  uint64_t compressed_size() const { return compressed_; }

 private:
  Status Deflate(std::string_view bytes, int flush);

  std::unique_ptr<z_stream_s> stream_;
  Output out_;
  std::unique_ptr<char[]> chunk_;  ///< compressed bytes on their way to out_
  uint32_t crc_ = 0;
  uint64_t size_ = 0;
  uint64_t compressed_ = 0;
  bool open_ = false;  ///< the deflate stream holds memory
  bool finished_ = false;
  Status status_;
};

/// The bytes of a ZIP package, made in memory but for the deflated bytes
/// of its last part, which stand between head() and Directory() in the
/// file.  Sizes and offsets from |zip64_from| on take the ZIP64 fields
/// (tests make it small).
class ZipWriter {
 public:
  explicit ZipWriter(uint64_t zip64_from = 0xFFFFFFFF);

  /// Adds |data| as part |name|, deflated: its local entry ends head().
  Status Add(std::string_view name, std::string_view data);
  /// Adds the last part, |name|: |size| bytes of CRC-32 |crc| deflated
  /// into |compressed| bytes, which follow head() in the file.
  void AddLast(std::string_view name, uint32_t crc, uint64_t size, uint64_t compressed);
  /// The local entries: the file's first bytes.
  const std::string& head() const { return head_; }
  /// The central directory and its end: the file's last bytes.
  std::string Directory() const;

 private:
  struct Entry {
    std::string name;
    uint32_t crc;
    uint64_t size, compressed, offset;
  };
  /// Appends |entry|'s local header to head_.
  void Begin(Entry entry);
  bool Large(uint64_t n) const { return n >= zip64_from_; }

  uint64_t zip64_from_;
  uint64_t offset_ = 0;  ///< where the next entry starts
  uint16_t time_ = 0, date_ = 0;  ///< MS-DOS time of every entry
  std::vector<Entry> entries_;
  std::string head_;
};

/// A ZIP package written into an empty file whose last part is deflated
/// straight into the file as it is made, though the parts before it may
/// change until it ends.  Its first deflated bytes are placed behind the
/// parts that |first_parts| adds then; Finish adds them again, and moves
/// the deflated bytes, once, when they come out longer or shorter.  With
/// |fd| -1 nothing is written.
class StreamedPackage {
 public:
  using FirstParts = std::function<Status(ZipWriter& zip)>;
  using Progress = std::function<void(int percent)>;

  StreamedPackage(int fd, std::string last_name, FirstParts first_parts, uint64_t zip64_from = 0xFFFFFFFF);
  StreamedPackage(const StreamedPackage&) = delete;
  StreamedPackage& operator=(const StreamedPackage&) = delete;

  /// Adds |bytes| to the last part.
  Status Write(std::string_view bytes) { return last_.Write(bytes); }
  /// Ends the last part and makes the package whole; |progress| hears how
  /// much of a move is done, in per cent, and 100 at the end.
  Status Finish(const Progress& progress = nullptr);

 private:
  /// Puts deflated bytes of the last part into the file.
  Status Place(std::string_view compressed);
  /// Moves the last part's deflated bytes from placed_at_ to |to|.
  Status Move(uint64_t to, const Progress& progress);

  int fd_;
  std::string last_name_;
  FirstParts first_parts_;
  uint64_t zip64_from_;
  bool placed_ = false;
  uint64_t placed_at_ = 0;  ///< of the last part's deflated bytes
  DeflatedPart last_;
};

}  // namespace tabelko::office
