/*
 * Works a ZIP archive from its end record back to its entries, then gives out each entry's content
 * with its size and CRC-32 confirmed. The end record, or the ZIP64 one it leads to, says where the
 * directory lies, and each directory record is held against its local header. ZipEntryReader then
 * takes one of these entries and hands out its stored bytes as they are or through an inflater. It
 * relies on the offsets set and bounded by the directory pass, so ReadZipDirectory must have
 * succeeded first. A failure stays in the reader and makes every later read return -1.
 */
#include "office/zip_reader.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "files/spool.h"
#include "office/crc32.h"
#include "office/zip_format.h"
#include "platform/texts.h"

namespace tabelko::office {

namespace {

using namespace zip_format;

constexpr uint16_t kEncrypted = 1 << 0;
constexpr uint16_t kSizesAfterData = 1 << 3;  // the local header may hold zeros for them
// The archives read back here have a few entries: a directory past this is damage.
constexpr uint64_t kMostDirectory = 1 << 24;
constexpr size_t kPiece = 1 << 16;

/// Little-endian fields of a record in memory, read in order; reading past
/// its end marks it short and gives zeros.
class Fields {
 public:
  // Keeps a view only: the record's bytes must outlive this object and the views that Bytes gives
  // out.
  explicit Fields(std::string_view bytes) : bytes_(bytes) {}
  uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  uint64_t U64() { return Take(8); }
  std::string_view Bytes(size_t n) {
    // at_ never passes the size, so the subtraction cannot wrap, as at_ + n could for a huge |n|.
    if (n > bytes_.size() - at_) return Short();
    std::string_view taken = bytes_.substr(at_, n);
    at_ += n;
    return taken;
  }
  void Skip(size_t n) { Bytes(n); }
  bool whole() const { return whole_; }
  size_t at() const { return at_; }

 private:
  uint64_t Take(size_t n) {
    std::string_view field = Bytes(n);
    uint64_t v = 0;
    // The last byte is taken first, so it ends up highest: 50 4b 03 04 gives 0x04034b50.
    for (size_t i = field.size(); i > 0; --i) v = (v << 8) | static_cast<unsigned char>(field[i - 1]);
    return v;
  }
  std::string_view Short() {
    whole_ = false;
    // Moving to the end makes every later read of a field fail too, so callers can read a whole
    // record and ask whole() once.
    at_ = bytes_.size();
    return {};
  }

  std::string_view bytes_;
  size_t at_ = 0;
  bool whole_ = true;
};

Status Unreadable() { return Status::Failure(TextFor(UserText::ArchiveUnreadable)); }

Status ReadAt(int fd, uint64_t offset, std::string& out, size_t n) {
  out.resize(n);
  return ReadAll(fd, offset, out.data(), n);
}

/// Where the directory lies and how many entries it lists.
struct Directory {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t count = 0;
  uint64_t end = 0;  ///< where the records after it start
};

/// The end record: the last 22 bytes, as no archive here has a comment.
Status ReadEnd(int fd, uint64_t file_size, Directory& directory) {
  if (file_size < kEndSize) return Unreadable();
  std::string record;
  // The record is sought at one place only, so anything that follows it in the file makes the
  // signature check fail.
  if (Status read = ReadAt(fd, file_size - kEndSize, record, kEndSize); !read.ok()) return read;
  Fields end(record);
  const uint32_t signature = end.U32();
  // Declarators are evaluated from left to right, which keeps these reads in the order of the
  // record.
  const uint16_t disk = end.U16(), directory_disk = end.U16();
  const uint16_t count_here = end.U16(), count = end.U16();
  const uint32_t size = end.U32(), offset = end.U32();
  const uint16_t comment = end.U16();
  if (signature != kEndSignature || disk != 0 || directory_disk != 0 || count_here != count || comment != 0) {
    return Unreadable();
  }
  directory = {offset, size, count, file_size - kEndSize};
  // One full field is enough to look for the ZIP64 record, which then replaces all three values.
  if (count != 0xFFFF && size != kMarker && offset != kMarker) return {};
  // ZIP64: the locator stands before the end record, and points at the larger record.
  if (directory.end < kZip64LocatorSize) return Unreadable();
  std::string locator_bytes;
  if (Status read = ReadAt(fd, directory.end - kZip64LocatorSize, locator_bytes, kZip64LocatorSize); !read.ok()) return read;
  Fields locator(locator_bytes);
  if (locator.U32() != kZip64LocatorSignature || locator.U32() != 0) return Unreadable();
  const uint64_t record_offset = locator.U64();
  // The larger record has to end just where the locator starts: with the locator at 1000, it must
  // start at 944.
  if (locator.U32() != 1 || record_offset + kZip64EndSize != directory.end - kZip64LocatorSize) return Unreadable();
  std::string record64;
  if (Status read = ReadAt(fd, record_offset, record64, kZip64EndSize); !read.ok()) return read;
  Fields end64(record64);
  // The record's own size field leaves out the signature and itself, 4 + 8 bytes, so it must say
  // 44.
  if (end64.U32() != kZip64EndSignature || end64.U64() != kZip64EndSize - 12) return Unreadable();
  end64.Skip(4);  // made by, needed
  if (end64.U32() != 0 || end64.U32() != 0) return Unreadable();
  const uint64_t count64_here = end64.U64();
  directory.count = end64.U64();
  directory.size = end64.U64();
  directory.offset = end64.U64();
  // The directory has to end at the ZIP64 record, no longer at the usual end record.
  directory.end = record_offset;
  return count64_here == directory.count ? Status() : Unreadable();
}

/// The fields a ZIP64 extra holds, in their order, for those marked in the record.
bool ReadZip64Extra(std::string_view extras, ZipEntry& entry, bool size_marked, bool compressed_marked,
                    uint64_t* offset) {
  Fields extra(extras);
  // An extra needs at least its id and length, 4 bytes; a shorter rest is passed over.
  while (extra.at() + 4 <= extras.size()) {
    const uint16_t id = extra.U16(), length = extra.U16();
    Fields field(extra.Bytes(length));
    if (!extra.whole()) return false;
    // Bytes has already stepped over the content of this foreign extra, so the loop goes on at the
    // next one.
    if (id != kZip64Extra) continue;
    if (size_marked) entry.size = field.U64();
    if (compressed_marked) entry.compressed = field.U64();
    if (offset) *offset = field.U64();
    // Only marked values are present, so their places shift: with size and offset marked, the
    // offset is at byte 8, not 16. An extra too short for them is refused.
    return field.whole();
  }
  // Without a ZIP64 extra, a marked field has no real value anywhere.
  return !size_marked && !compressed_marked && !offset;
}

// The fields from the version needed to the date, which a directory record
// and its local header must both hold alike.
constexpr size_t kSharedSize = 10;

/// One directory record into |entry|, with its local header's offset and
/// the fields it shares with that header.
bool ReadCentral(Fields& record, ZipEntry& entry, std::string_view& shared, uint16_t& flags, uint64_t& header) {
  if (record.U32() != kCentralSignature) return false;
  record.Skip(2);  // made by
  // A view into the directory's bytes, kept for the byte by byte comparison in CheckLocal.
  shared = record.Bytes(kSharedSize);
  Fields fields(shared);
  fields.Skip(2);  // needed
  flags = fields.U16();
  entry.method = fields.U16();
  entry.crc = record.U32();
  const uint32_t compressed = record.U32(), size = record.U32();
  const uint16_t name = record.U16(), extras = record.U16(), comment = record.U16();
  const uint16_t disk = record.U16();
  record.Skip(6);  // attributes
  const uint32_t offset = record.U32();
  entry.name = record.Bytes(name);
  const std::string_view extra = record.Bytes(extras);
  record.Skip(comment);
  entry.compressed = compressed;
  entry.size = size;
  header = offset;
  // One test covers every read above, as a short record gives zeros and stays marked. The lengths
  // must hold before the extra is used.
  if (!record.whole() || disk != 0) return false;
  return ReadZip64Extra(extra, entry, size == kMarker, compressed == kMarker, offset == kMarker ? &header : nullptr);
}

/// The local header at |header| agrees with |entry| and the |shared|
/// fields of its directory record, and says where its stored bytes start.
Status CheckLocal(int fd, uint64_t header, std::string_view shared, uint16_t flags, ZipEntry& entry) {
  std::string bytes;
  if (Status read = ReadAt(fd, header, bytes, kLocalSize); !read.ok()) return read;
  Fields local(bytes);
  const uint32_t signature = local.U32();
  const std::string_view local_shared = local.Bytes(kSharedSize);
  const uint32_t crc = local.U32(), compressed = local.U32(), size = local.U32();
  const uint16_t name_size = local.U16(), extras_size = local.U16();
  // The flags are among the shared bytes, so from here on those of the directory hold for this
  // header too.
  if (signature != kLocalSignature || local_shared != shared) return Unreadable();
  std::string rest;
  if (Status read = ReadAt(fd, header + kLocalSize, rest, size_t{name_size} + extras_size); !read.ok()) return read;
  if (std::string_view(rest).substr(0, name_size) != entry.name) return Unreadable();
  // A separate entry takes the header's sizes, so that they can be compared with the directory's
  // and not replace them.
  ZipEntry sizes;
  sizes.compressed = compressed;
  sizes.size = size;
  if (!ReadZip64Extra(std::string_view(rest).substr(name_size), sizes, size == kMarker, compressed == kMarker,
                      nullptr)) {
    return Unreadable();
  }
  const bool told_later = (flags & kSizesAfterData) != 0;
  // With the sizes after the data, the header's CRC and sizes prove nothing, and the directory's
  // stand alone.
  if (!told_later && (crc != entry.crc || sizes.size != entry.size || sizes.compressed != entry.compressed)) {
    return Unreadable();
  }
  // The extras' length is the local header's own, as the directory's may differ. A header at 100
  // with a 5-byte name and 20 bytes of extras puts the data at 155.
  entry.data_offset = header + kLocalSize + name_size + extras_size;
  return {};
}

}  // namespace

Status ReadZipDirectory(int fd, std::vector<ZipEntry>& entries) {
  // Entries read before a failure stay in the vector, so it is to be used only after success.
  entries.clear();
  uint64_t file_size = 0;
  if (Status sized = SizeOfFile(fd, file_size); !sized.ok()) return sized;
  Directory directory;
  if (Status end = ReadEnd(fd, file_size, directory); !end.ok()) return end;
  // The directory must reach exactly to the records after it. A record takes at least 46 bytes, so
  // 100 bytes can list two entries at most; this bounds the count before memory is reserved for
  // it.
  if (directory.size > kMostDirectory || directory.offset + directory.size != directory.end ||
      directory.count > directory.size / kCentralSize) {
    return Unreadable();
  }
  std::string bytes;
  if (Status read = ReadAt(fd, directory.offset, bytes, directory.size); !read.ok()) return read;
  Fields records(bytes);
  std::set<std::string_view> names;
  entries.reserve(directory.count);
  for (uint64_t i = 0; i < directory.count; ++i) {
    ZipEntry& entry = entries.emplace_back();
    std::string_view shared;
    uint16_t flags = 0;
    uint64_t header = 0;
    if (!ReadCentral(records, entry, shared, flags, header) || (flags & kEncrypted) != 0) return Unreadable();
    if (header >= directory.offset) return Unreadable();
    if (Status local = CheckLocal(fd, header, shared, flags, entry); !local.ok()) return local;
    // The first comparison guards the subtraction in the second, and no sum is formed that a huge
    // compressed size could overflow.
    if (entry.data_offset > directory.offset || entry.compressed > directory.offset - entry.data_offset) {
      return Unreadable();
    }
    if (entry.method == kStored && entry.compressed != entry.size) return Unreadable();
  }
  // A count lower than the number of records leaves bytes unread here.
  if (records.at() != bytes.size()) return Unreadable();
  for (const ZipEntry& entry : entries) {
    // The set holds views of the entries' own names, so it is filled only once the vector has
    // stopped growing.
    if (!names.insert(entry.name).second) return Unreadable();
  }
  return {};
}

// Neither the descriptor nor the entry is owned: the entry is kept by reference and must stay in
// place while the reader lives.
ZipEntryReader::ZipEntryReader(int fd, const ZipEntry& entry) : fd_(fd), entry_(entry) {}
ZipEntryReader::~ZipEntryReader() = default;

int64_t ZipEntryReader::Fail(Status failure) {
  status_ = std::move(failure);
  return -1;
}

int64_t ZipEntryReader::Read(char* out, size_t room) {
  if (!status_.ok()) return -1;
  if (entry_.method == kStored) return ReadStored(out, room);
  if (entry_.method == kDeflated) return ReadDeflated(out, room);
  // An unknown method passes the directory check and fails only here, so the archive's other
  // entries can still be read.
  return Fail(Status::Failure(FormatText(UserText::ArchivePartDamaged, entry_.name)));
}

int64_t ZipEntryReader::ReadStored(char* out, size_t room) {
  // |room| must be at least 1, since an n of 0 is taken for the end of the content.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(room, entry_.compressed - read_));
  if (n == 0) {
    // Stored bytes are the content itself, so one count serves for both.
    made_ = read_;
    return Ended();
  }
  if (Status read = ReadAll(fd_, entry_.data_offset + read_, out, n); !read.ok()) return Fail(read);
  crc_ = Crc32(crc_, out, n);
  read_ += n;
  return static_cast<int64_t>(n);
}

bool ZipEntryReader::GiveMore() {
  // False with a good status_ means that the stored bytes are used up; ReadDeflated tells the two
  // cases apart by it.
  const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, entry_.compressed - read_));
  if (n == 0) return false;
  if (!in_) in_.reset(new unsigned char[kPiece]);
  if (Status read = ReadAll(fd_, entry_.data_offset + read_, reinterpret_cast<char*>(in_.get()), n); !read.ok()) {
    Fail(read);
    return false;
  }
  read_ += n;
  // ReadDeflated asks for more only when the inflater has nothing unused, so in_ can be filled
  // anew without losing input.
  inflater_->Give(in_.get(), n);
  return true;
}

int64_t ZipEntryReader::ReadDeflated(char* out, size_t room) {
  // The call that gave the last bytes left the final check to this one.
  if (ended_) return Ended();
  if (!inflater_ && !(inflater_ = NewInflate())) return Fail(Status::Failure(TextFor(UserText::OutOfMemory)));
  const Status damaged = Status::Failure(FormatText(UserText::ArchivePartDamaged, entry_.name));
  for (;;) {
    // After a step that filled its room, more content may be waiting inside the inflater, so the
    // lack of stored bytes is not yet a cut.
    if (inflater_->unused() == 0 && !full_ && !GiveMore()) {
      return status_.ok() ? Fail(Status::Failure(FormatText(UserText::ArchivePartCut, entry_.name))) : -1;
    }
    size_t made = 0;
    const size_t offered = inflater_->unused();
    const Inflate::Step step = inflater_->Next(reinterpret_cast<unsigned char*>(out), room, made);
    if (step == Inflate::Step::kNoMemory) return Fail(Status::Failure(TextFor(UserText::OutOfMemory)));
    // A step that neither reads nor makes a byte would be taken again forever.
    const bool stuck = step == Inflate::Step::kMore && made == 0 && inflater_->unused() == offered && offered > 0;
    if (step == Inflate::Step::kBroken || stuck) return Fail(damaged);
    // If 7 bytes fill a room of 7, the next step is tried without new input. Should it make
    // nothing, full_ falls and the next round asks for more.
    full_ = made == room;
    made_ += made;
    // More than the directory's size is damage at once: a bomb is not inflated to its end.
    if (made_ > entry_.size) return Fail(damaged);
    if (step == Inflate::Step::kEnd) {
      ended_ = true;
      // Stored bytes after the stream's end are damage too.
      if (inflater_->unused() != 0 || read_ != entry_.compressed) return Fail(damaged);
      crc_ = inflater_->crc();
      // Returning 0 would mean a checked end, so the check is made now; with bytes to give, it
      // waits for the next call.
      if (made == 0) return Ended();
    }
    // A step that only took in input goes round again, as 0 would tell the caller that the content
    // is over.
    if (made > 0) return static_cast<int64_t>(made);
  }
}

int64_t ZipEntryReader::Ended() {
  // The size comes first, so content of the wrong length is reported as damaged and not as a CRC
  // mismatch.
  if (made_ != entry_.size) return Fail(Status::Failure(FormatText(UserText::ArchivePartDamaged, entry_.name)));
  if (crc_ != entry_.crc) return Fail(Status::Failure(FormatText(UserText::ArchivePartCrc, entry_.name)));
  return 0;
}

}  // namespace tabelko::office
