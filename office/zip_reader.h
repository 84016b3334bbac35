// A finished ZIP archive read back: its directory, checked against every
// entry's local header, and each entry's content, checked against the size
// and CRC-32 the directory gives.  Only what the archives Tabelko saves
// need: one disk, stored or deflated entries, no encryption, ZIP64.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "office/inflate.h"
#include "platform/status.h"

namespace tabelko::office {

struct ZipEntry {
  std::string name;
  uint16_t method = 0;       ///< 0 stored, 8 deflated
  uint32_t crc = 0;          ///< of the content
  uint64_t size = 0;         ///< of the content
  uint64_t compressed = 0;   ///< of the stored bytes
  uint64_t data_offset = 0;  ///< where the stored bytes start
};

/// The entries of the archive in |fd|, in the directory's order, each name
/// once, each one's local header agreeing with the directory and its stored
/// bytes lying between its header and the directory; else the damage found.
Status ReadZipDirectory(int fd, std::vector<ZipEntry>& entries);

/// The content of one entry, a piece at a time.
class ZipEntryReader {
 public:
  ZipEntryReader(int fd, const ZipEntry& entry);
  ~ZipEntryReader();
  ZipEntryReader(const ZipEntryReader&) = delete;
  ZipEntryReader& operator=(const ZipEntryReader&) = delete;

  /// Up to |room| bytes of the content into |out|: how many, 0 at its end
  /// once the content had the directory's size and CRC and the stored bytes
  /// ended with it, -1 on damage (status() says which).  Never more in all
  /// than the directory's size.  A call that fills
  /// the room may be followed by more without any more stored bytes.
  int64_t Read(char* out, size_t room);
  const Status& status() const { return status_; }

 private:
  int64_t Fail(Status failure);
  int64_t ReadStored(char* out, size_t room);
  int64_t ReadDeflated(char* out, size_t room);
  /// The next stored bytes into the inflater; false at their end or on a failure.
  bool GiveMore();
  int64_t Ended();

  int fd_;
  const ZipEntry& entry_;
  uint64_t read_ = 0;  ///< stored bytes read
  uint64_t made_ = 0;  ///< content bytes made
  uint32_t crc_ = 0;   ///< of the stored content
  bool full_ = false;  ///< the last step filled its room
  bool ended_ = false;
  std::unique_ptr<Inflate> inflater_;
  std::unique_ptr<unsigned char[]> in_;
  Status status_;
};

}  // namespace tabelko::office
