/*
 * Packs parts into a ZIP archive whose last part can be far larger than memory. DeflatedPart
 * compresses bytes in chunks and passes them to an output while it counts sizes and CRC. ZipWriter
 * collects the local headers and the earlier parts in memory and builds the directory from its
 * entries. StreamedPackage joins the two: it writes a head with guessed numbers, streams the last
 * part behind it, and on Finish writes the head again with the real ones, moving the part if the
 * head's length changed. Finish has to follow the last write, as it alone adds the directory.
 */
#include "office/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <ctime>

#include "files/spool.h"
#include "office/crc32.h"
#include "office/zip_format.h"
#include "platform/texts.h"

namespace tabelko::office {

namespace {

// Fast deflate: the parts are large and plain, and the run waits for them.
// zlib's own memory level: on a document's XML the largest (9) costs a
// fifth more time and deflates it no smaller.
constexpr int kLevel = 1;
constexpr int kMemLevel = 8;
constexpr size_t kChunk = 1 << 18;

using namespace zip_format;

constexpr uint16_t kVersion = 20;       // 2.0: deflate
constexpr uint16_t kVersionZip64 = 45;  // 4.5: ZIP64
constexpr uint16_t kMadeBy = (3 << 8) | 63;  // Unix, 6.3
constexpr uint16_t kFastDeflate = 1 << 2;     // the flag for levels 1 and 2
// The upper half of the attributes holds the Unix mode, in octal here, which fits the Unix mark in
// kMadeBy.
constexpr uint32_t kRegularFile = 0100666u << 16;

// Little-endian fields, appended.
void Put16(std::string& out, uint16_t v) {
  // Low byte first: 0x4b50 is appended as 50 4b. The wider fields are built from this one, lower
  // half first.
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}
void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v & 0xFFFFFFFF));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

Status ZlibFailure(int code) {
  return Status::Failure(code == Z_MEM_ERROR ? TextFor(UserText::OutOfMemory) : zError(code));
}

}  // namespace

DeflatedPart::DeflatedPart(Output out)
    : stream_(std::make_unique<z_stream_s>()), out_(std::move(out)), chunk_(new char[kChunk]) {
  *stream_ = {};
  // Negative window bits give a raw deflate stream without zlib's header and checksum, as ZIP has
  // its own fields for these.
  int code = deflateInit2(stream_.get(), kLevel, Z_DEFLATED, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY);
  // A constructor returns nothing, so the failure waits in status_ for the first Write or Finish.
  if (code != Z_OK) status_ = ZlibFailure(code);
  open_ = code == Z_OK;
}

DeflatedPart::~DeflatedPart() {
  // A stream that was never set up must not be ended.
  if (open_) deflateEnd(stream_.get());
}

Status DeflatedPart::Deflate(std::string_view bytes, int flush) {
  // zlib counts in unsigned int; larger pieces go in turn.
  do {
    const size_t piece = bytes.size() < UINT_MAX ? bytes.size() : UINT_MAX;
    stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_->avail_in = static_cast<uInt>(piece);
    // The flush mode belongs to the last piece alone; finishing at an earlier one would end the
    // stream with input left over.
    const int mode = piece == bytes.size() ? flush : Z_NO_FLUSH;
    int code;
    // A full chunk may mean that zlib holds more, so it is called again until it leaves room, or
    // until the stream's end when finishing.
    do {
      stream_->next_out = reinterpret_cast<Bytef*>(chunk_.get());
      stream_->avail_out = static_cast<uInt>(kChunk);
      code = deflate(stream_.get(), mode);
      // Z_BUF_ERROR is let through: it only says that there was nothing left to do, as after
      // output that filled the chunk exactly.
      if (code == Z_STREAM_ERROR) return status_ = ZlibFailure(code);
      const size_t made = kChunk - stream_->avail_out;
      if (made > 0) {
        // The view is good for this call only, since the next round writes over the chunk.
        if (Status stored = out_(std::string_view(chunk_.get(), made)); !stored.ok()) return status_ = stored;
        compressed_ += made;
      }
    } while (stream_->avail_out == 0 || (mode == Z_FINISH && code != Z_STREAM_END));
    // The loop tests at its end, so the empty input from Finish still reaches zlib once.
    bytes.remove_prefix(piece);
  } while (!bytes.empty());
  return {};
}

Status DeflatedPart::Write(std::string_view bytes) {
  if (!status_.ok()) return status_;
  // A write after the end spoils the part for good, as the failure is kept.
  if (finished_) return status_ = ZlibFailure(Z_STREAM_ERROR);
  crc_ = Crc32(crc_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return Deflate(bytes, Z_NO_FLUSH);
}

Status DeflatedPart::Finish() {
  // A second call returns the first one's outcome without touching the ended stream.
  if (!status_.ok() || finished_) return status_;
  finished_ = true;
  return Deflate({}, Z_FINISH);
}

// The time is taken once, so all headers and directory records of this writer carry the same one.
ZipWriter::ZipWriter(uint64_t zip64_from) : zip64_from_(zip64_from) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // tm_year counts from 1900 and the field from 1980, so an earlier year would go negative.
  if (localtime_r(&now, &local) && local.tm_year >= 80) {
    // Seconds are kept in steps of two: 13:45:30 gives 26624 + 1440 + 15 = 28079.
    time_ = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    date_ = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  } else {
    date_ = (1 << 5) | 1;  // 1980-01-01, the earliest the field can hold
  }
}

void ZipWriter::Begin(Entry entry) {
  // If either size is large, both go to the extra field, so its length in a local header is always
  // 0 or 20.
  const bool zip64 = Large(entry.size) || Large(entry.compressed);
  const size_t start = head_.size();
  std::string& header = head_;
  Put32(header, kLocalSignature);
  Put16(header, zip64 ? kVersionZip64 : kVersion);
  Put16(header, kFastDeflate);
  Put16(header, kDeflated);
  Put16(header, time_);
  Put16(header, date_);
  Put32(header, entry.crc);
  Put32(header, zip64 ? kMarker : static_cast<uint32_t>(entry.compressed));
  Put32(header, zip64 ? kMarker : static_cast<uint32_t>(entry.size));
  Put16(header, static_cast<uint16_t>(entry.name.size()));
  Put16(header, zip64 ? 20 : 0);
  header += entry.name;
  if (zip64) {
    Put16(header, kZip64Extra);
    Put16(header, 16);
    // The content's size goes first here, the reverse of the order in the fixed fields above.
    Put64(header, entry.size);
    Put64(header, entry.compressed);
  }
  entry.offset = offset_;
  // Counts the stored bytes too, although they are not in head_ yet. A 35-byte header and 100
  // stored bytes move the next entry on by 135.
  offset_ += head_.size() - start + entry.compressed;
  entries_.push_back(std::move(entry));
}

Status ZipWriter::Add(std::string_view name, std::string_view data) {
  // The header comes before the data and needs its CRC and sizes, so the part is compressed in
  // full first. A failure leaves the writer unchanged.
  std::string compressed;
  DeflatedPart part([&compressed](std::string_view bytes) {
    compressed += bytes;
    return Status();
  });
  if (Status made = part.Write(data); !made.ok()) return made;
  if (Status made = part.Finish(); !made.ok()) return made;
  // The 0 is only a placeholder for the offset, which Begin sets.
  Begin({std::string(name), part.crc(), part.size(), compressed.size(), 0});
  head_ += compressed;
  return {};
}

void ZipWriter::AddLast(std::string_view name, uint32_t crc, uint64_t size, uint64_t compressed) {
  // Only the header goes into head_; the caller places the bytes. No part may follow, as its
  // header would sit in head_ short of the offset recorded for it.
  Begin({std::string(name), crc, size, compressed, 0});
}

std::string ZipWriter::Directory() const {
  const uint64_t directory_offset = offset_;
  std::string directory;
  for (const Entry& entry : entries_) {
    std::string extra;
    // Unlike the local header, the directory holds just the values that are too large. A large
    // offset alone makes 8 bytes, 12 with the id and length.
    if (Large(entry.size)) Put64(extra, entry.size);
    if (Large(entry.compressed)) Put64(extra, entry.compressed);
    if (Large(entry.offset)) Put64(extra, entry.offset);
    Put32(directory, kCentralSignature);
    Put16(directory, kMadeBy);
    Put16(directory, extra.empty() ? kVersion : kVersionZip64);
    Put16(directory, kFastDeflate);
    Put16(directory, kDeflated);
    Put16(directory, time_);
    Put16(directory, date_);
    Put32(directory, entry.crc);
    Put32(directory, Large(entry.compressed) ? kMarker : static_cast<uint32_t>(entry.compressed));
    Put32(directory, Large(entry.size) ? kMarker : static_cast<uint32_t>(entry.size));
    Put16(directory, static_cast<uint16_t>(entry.name.size()));
    Put16(directory, static_cast<uint16_t>(extra.empty() ? 0 : 4 + extra.size()));
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, kRegularFile);
    Put32(directory, Large(entry.offset) ? kMarker : static_cast<uint32_t>(entry.offset));
    directory += entry.name;
    if (!extra.empty()) {
      Put16(directory, kZip64Extra);
      Put16(directory, static_cast<uint16_t>(extra.size()));
      directory += extra;
    }
  }
  // Taken before the end records are appended, as these do not count as part of the directory.
  const uint64_t directory_size = directory.size();
  const bool zip64 = Large(directory_offset) || Large(directory_size) || entries_.size() >= 0xFFFF;
  if (zip64) {
    const uint64_t record_offset = directory_offset + directory_size;
    Put32(directory, kZip64EndSignature);
    Put64(directory, 44);  // the size of the rest of this record
    Put16(directory, kMadeBy);
    Put16(directory, kVersionZip64);
    Put32(directory, 0);  // this disk
    Put32(directory, 0);  // the directory's disk
    Put64(directory, entries_.size());
    Put64(directory, entries_.size());
    Put64(directory, directory_size);
    Put64(directory, directory_offset);
    Put32(directory, kZip64LocatorSignature);
    Put32(directory, 0);
    Put64(directory, record_offset);
    Put32(directory, 1);  // disks
  }
  // A full count, like the markers below, sends a reader to the ZIP64 record for the real number.
  const uint16_t count = entries_.size() >= 0xFFFF ? 0xFFFF : static_cast<uint16_t>(entries_.size());
  Put32(directory, kEndSignature);
  Put16(directory, 0);
  Put16(directory, 0);
  Put16(directory, count);
  Put16(directory, count);
  Put32(directory, zip64 ? kMarker : static_cast<uint32_t>(directory_size));
  Put32(directory, zip64 ? kMarker : static_cast<uint32_t>(directory_offset));
  Put16(directory, 0);  // comment
  return directory;
}

StreamedPackage::StreamedPackage(int fd, std::string last_name, FirstParts first_parts, uint64_t zip64_from)
    : fd_(fd),
      last_name_(std::move(last_name)),
      first_parts_(std::move(first_parts)),
      zip64_from_(zip64_from),
      last_([this](std::string_view compressed) { return Place(compressed); }) {}

Status StreamedPackage::Place(std::string_view compressed) {
  // Runs on the first compressed bytes: the head must be in the file before them, though the last
  // part's numbers are still unknown.
  if (!placed_) {
    ZipWriter guess(zip64_from_);
    if (Status added = first_parts_(guess); !added.ok()) return added;
    // The usual fields: a part that outgrows them is moved at the end.
    guess.AddLast(last_name_, 0, 0, 0);
    placed_at_ = guess.head().size();
    placed_ = true;
    // A negative descriptor makes a dry run: parts are compressed and counted, and nothing is
    // written.
    if (fd_ >= 0) {
      if (Status written = WriteAll(fd_, guess.head()); !written.ok()) return written;
    }
  }
  return fd_ >= 0 ? WriteAll(fd_, compressed) : Status();
}

Status StreamedPackage::Move(uint64_t to, const Progress& progress) {
  const uint64_t n = last_.compressed_size();
  const size_t most = static_cast<size_t>(std::min<uint64_t>(kChunk, n));
  std::unique_ptr<char[]> chunk(new char[most]);
  // Later bytes first when they go later, so that none is written over
  // before it is read.
  const bool later = to > placed_at_;
  for (uint64_t done = 0; done < n;) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(most, n - done));
    // Moving 600,000 bytes to a later place copies the pieces at 337856, 75712 and 0; to an
    // earlier one, those at 0, 262144 and 524288.
    const uint64_t at = later ? n - done - piece : done;
    if (Status read = ReadAll(fd_, placed_at_ + at, chunk.get(), piece); !read.ok()) return read;
    if (Status written = WriteAllAt(fd_, to + at, std::string_view(chunk.get(), piece)); !written.ok()) {
      return written;
    }
    done += piece;
    if (progress) progress(static_cast<int>(done * 100 / n));
  }
  return {};
}

Status StreamedPackage::Finish(const Progress& progress) {
  if (Status ended = last_.Finish(); !ended.ok()) return ended;
  if (!placed_) {
    if (Status placed = Place({}); !placed.ok()) return placed;
  }
  ZipWriter zip(zip64_from_);
  // The earlier parts are made a second time, so |first_parts| must give the same ones as for the
  // guess.
  if (Status added = first_parts_(zip); !added.ok()) return added;
  zip.AddLast(last_name_, last_.crc(), last_.size(), last_.compressed_size());
  if (fd_ < 0) return {};
  const std::string& head = zip.head();
  // The lengths differ when the last part has outgrown the usual fields and its header gains the
  // 20-byte extra.
  if (head.size() != placed_at_) {
    if (Status moved = Move(head.size(), progress); !moved.ok()) return moved;
  }
  // Needed even without a move, as the first head has zeros for the last part's CRC and sizes. It
  // comes after the move, since a longer head would cover the part's first bytes.
  if (Status written = WriteAllAt(fd_, 0, head); !written.ok()) return written;
  const std::string directory = zip.Directory();
  const uint64_t end = head.size() + last_.compressed_size();
  if (Status written = WriteAllAt(fd_, end, directory); !written.ok()) return written;
  // Moved nearer the start, the part left bytes of its own past the end.
  if (head.size() < placed_at_) {
    if (Status cut = CutFile(fd_, end + directory.size()); !cut.ok()) return cut;
  }
  if (progress) progress(100);
  return {};
}

}  // namespace tabelko::office
