// The archive reader against libzip: the same entries and contents from the
// archives the program writes (in the usual fields and the ZIP64 ones) and
// from libzip's own, and each kind of damage to the directory refused.
#include "office/zip_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "office/tests/libzip_archives.h"
#include "office/tests/office_test_support.h"
#include "office/zip_writer.h"

namespace tabelko::office::testing {
namespace {

using Parts = ZipParts;

// Parts of several kinds: tiny ones, an empty one and one of many reads. The last is the one that
// WriteWithZipWriter streams, so the large part stands there.
Parts SomeParts() {
  std::string large;
  // Each row takes at least 22 bytes, so the part has 880,000 or more, far past the largest room
  // used below. The product and remainder scatter the numbers: rows 1 and 13 get 7919 and 2944.
  for (int i = 0; i < 40000; ++i) large += "<row n=\"" + std::to_string(i * 7919 % 100003) + "\">cell</row>\n";
  return {{"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", "<r></r>"}, {"empty.bin", ""}, {"a/sheet.xml", large}};
}

/// |parts| as the program packages them, the last one streamed.
std::string WriteWithZipWriter(const std::string& path, const Parts& parts, uint64_t zip64_from) {
  // Opening for writing alone is enough while the streamed part stays where it was placed; only a
  // move reads the file back.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "open failed";
  // StreamedPackage runs this twice, each time on a fresh ZipWriter, so it must add the same parts
  // both times.
  auto first_parts = [&](ZipWriter& zip) {
    Status added;
    for (size_t i = 0; i + 1 < parts.size() && added.ok(); ++i) added = zip.Add(parts[i].first, parts[i].second);
    return added;
  };
  // The last part is taken from the back of |parts|, which therefore must not be empty.
  StreamedPackage package(fd, parts.back().first, first_parts, zip64_from);
  Status done = package.Write(parts.back().second);
  if (done.ok()) done = package.Finish();
  ::close(fd);
  // An empty string stands for success, so a failed comparison in a test prints the reason.
  return done.ok() ? "" : done.reason();
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// Every entry of the archive at |path| read whole through rooms of |room|
/// bytes, or the first failure's reason in place of the parts.
Parts ReadWithReader(const std::string& path, size_t room) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<ZipEntry> entries;
  Status directory = ReadZipDirectory(fd, entries);
  Parts parts;
  // The reason takes the place of a part, so it differs from the expected parts and can be
  // searched for text.
  if (!directory.ok()) parts.emplace_back("directory", directory.reason());
  std::vector<char> piece(room);
  for (const ZipEntry& entry : entries) {
    // A failed directory pass may leave entries behind, and these must not be read.
    if (!directory.ok()) break;
    ZipEntryReader reader(fd, entry);
    std::string data;
    int64_t n;
    while ((n = reader.Read(piece.data(), room)) > 0) data.append(piece.data(), static_cast<size_t>(n));
    // After a failure the content read so far is dropped and only the reason is kept.
    parts.emplace_back(entry.name, n == 0 ? data : "failed: " + reader.status().reason());
  }
  ::close(fd);
  return parts;
}

TEST(ZipReaderTest, ReadsWhatLibzipReadsFromEveryWriter) {
  const Parts parts = SomeParts();
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> write;
  } cases[] = {
      {"the program's archive", [&](const std::string& p) { return WriteWithZipWriter(p, parts, 0xFFFFFFFF); }},
      {"the program's archive, all ZIP64", [&](const std::string& p) { return WriteWithZipWriter(p, parts, 0); }},
      {"libzip's, deflated", [&](const std::string& p) { return WriteWithLibzip(p, parts, ZIP_CM_DEFLATE); }},
      {"libzip's, stored", [&](const std::string& p) { return WriteWithLibzip(p, parts, ZIP_CM_STORE); }},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    const std::string path = folder / "a.zip";
    ASSERT_EQ(c.write(path), "") << c.what;
    // libzip has to agree first; a difference after this line then lies with the reader and not
    // with the archive.
    ASSERT_EQ(ReadWithLibzip(path), parts) << c.what;
    // A room of 1 is filled by every step that makes content, which tries the reader's path
    // without new input; 65536 lets steps end with room left over.
    for (size_t room : {size_t{1}, size_t{7}, size_t{1} << 16}) {
      EXPECT_EQ(ReadWithReader(path, room), parts) << c.what << ", rooms of " << room;
    }
  }
}

// Little-endian field of |size| bytes at |at|.
uint64_t Field(const std::string& bytes, size_t at, int size) {
  // Starts at the highest byte: the bytes 30 01 give 0x0130, which is 304.
  uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}
void SetField(std::string& bytes, size_t at, int size, uint64_t v) {
  // Bits above |size| bytes are dropped, so 3 in two bytes becomes 03 00.
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Where the records of a plain archive (no ZIP64) start.
size_t EndAt(const std::string& b) { return b.size() - 22; }
// The directory's offset follows 16 bytes of signature, disk numbers, counts and size in the end
// record.
size_t DirectoryAt(const std::string& b) { return Field(b, EndAt(b) + 16, 4); }
/// The directory record of the entry after |n| others.
size_t CentralAt(const std::string& b, int n) {
  size_t at = DirectoryAt(b);
  // A record is 46 bytes and its name, extra and comment, whose lengths stand at 28, 30 and 32.
  // For a.xml without the other two that makes 51.
  for (int i = 0; i < n; ++i) at += 46 + Field(b, at + 28, 2) + Field(b, at + 30, 2) + Field(b, at + 32, 2);
  return at;
}
// The last field of a record's fixed part, at 42, holds the local header's offset.
size_t LocalAt(const std::string& b, int n) { return Field(b, CentralAt(b, n) + 42, 4); }

// Where both the directory and the local header hold a value, a case that aims past their
// comparison changes both alike. Changing one side alone tests the comparison itself.
TEST(ZipReaderTest, RefusesEachDamageToTheDirectory) {
  const Parts parts = {{"a.xml", "<a/>"}, {"b.xml", "<b>some text</b>"}};
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* failure;  ///< in the directory's or else an entry's reason
  } cases[] = {
      {"a comment after the end record", [](std::string& b) { SetField(b, EndAt(b) + 20, 2, 1), b += "x"; },
       "ZIP を読み返せません"},
      {"bytes after the end record", [](std::string& b) { b += "PK"; }, "ZIP を読み返せません"},
      {"the end record's signature", [](std::string& b) { b[EndAt(b)] = 'Q'; }, "ZIP を読み返せません"},
      {"one entry more counted", [](std::string& b) { SetField(b, EndAt(b) + 8, 2, 3), SetField(b, EndAt(b) + 10, 2, 3); },
       "ZIP を読み返せません"},
      {"one entry fewer counted", [](std::string& b) { SetField(b, EndAt(b) + 8, 2, 1), SetField(b, EndAt(b) + 10, 2, 1); },
       "ZIP を読み返せません"},
      {"the directory one byte later", [](std::string& b) { SetField(b, EndAt(b) + 16, 4, DirectoryAt(b) + 1); },
       "ZIP を読み返せません"},
      {"a directory record's signature", [](std::string& b) { b[CentralAt(b, 1)] = 'Q'; }, "ZIP を読み返せません"},
      {"a local header's name", [](std::string& b) { b[LocalAt(b, 1) + 30] = 'c'; }, "ZIP を読み返せません"},
      {"a local header's CRC", [](std::string& b) { b[LocalAt(b, 1) + 14] ^= 1; }, "ZIP を読み返せません"},
      {"a local header's method", [](std::string& b) { SetField(b, LocalAt(b, 1) + 8, 2, 0); }, "ZIP を読み返せません"},
      {"a local header's time", [](std::string& b) { b[LocalAt(b, 1) + 10] ^= 1; }, "ZIP を読み返せません"},
      {"a local header's version needed", [](std::string& b) { b[LocalAt(b, 1) + 5] = 0x20; }, "ZIP を読み返せません"},
      {"a header past the directory", [](std::string& b) { SetField(b, CentralAt(b, 1) + 42, 4, DirectoryAt(b)); },
       "ZIP を読み返せません"},
      {"stored bytes running into the directory",
       [](std::string& b) {
         // The stored bytes of b.xml are the last before the directory, so any growth runs into
         // it. Both records get the new size, which leaves the bounds check to refuse it.
         const uint64_t grown = Field(b, CentralAt(b, 1) + 20, 4) + 100;
         SetField(b, CentralAt(b, 1) + 20, 4, grown), SetField(b, LocalAt(b, 1) + 18, 4, grown);
       },
       "ZIP を読み返せません"},
      {"the same name twice",
       [](std::string& b) { b[CentralAt(b, 1) + 46] = 'a', b[LocalAt(b, 1) + 30] = 'a'; }, "ZIP を読み返せません"},
      {"encrypted",
       [](std::string& b) { b[CentralAt(b, 1) + 8] |= 1, b[LocalAt(b, 1) + 6] |= 1; }, "ZIP を読み返せません"},
      {"a method nothing here reads",
       [](std::string& b) { SetField(b, CentralAt(b, 1) + 10, 2, 12), SetField(b, LocalAt(b, 1) + 8, 2, 12); },
       "b.xml が壊れています"},
      {"a stored byte altered", [](std::string& b) { b[LocalAt(b, 1) + 30 + 5 + 2] ^= 0x20; }, "b.xml"},
      {"the content's CRC",
       [](std::string& b) { b[CentralAt(b, 1) + 16] ^= 1, b[LocalAt(b, 1) + 14] ^= 1; }, "b.xml の CRC が合いません"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    // Each case starts from a newly written archive, so no damage carries over to the next.
    ASSERT_EQ(WriteWithZipWriter(folder / "w.zip", parts, 0xFFFFFFFF), "");
    std::string bytes = Bytes(folder / "w.zip");
    c.damage(bytes);
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before it is read.
    std::ofstream(folder / "a.zip", std::ios::binary) << bytes;
    const Parts read = ReadWithReader(folder / "a.zip", 1 << 16);
    // The case of the altered stored byte looks only for the entry's name, which is listed either
    // way; this comparison is what shows that the damage was noticed.
    EXPECT_NE(read, parts) << c.what;
    std::string reasons;
    // Directory and entry failures are joined into one text, so a case need not say at which stage
    // it is caught.
    for (const auto& [name, data] : read) reasons += name + ": " + data + "\n";
    EXPECT_THAT(reasons, ::testing::HasSubstr(c.failure)) << c.what;
  }
}

// A directory that gives too small a size: the reader refuses the entry
// without handing out more than that size, however small its rooms.
TEST(ZipReaderTest, NeverGivesMoreThanTheDirectorysSize) {
  ScratchFolder folder;
  ASSERT_EQ(WriteWithZipWriter(folder / "w.zip", {{"a.xml", std::string(5000, 'a')}}, 0xFFFFFFFF), "");
  std::string bytes = Bytes(folder / "w.zip");
  // The content's size is at 24 in the directory record and at 22 in the local header. Both get
  // 3000, so the directory is accepted and the entry's reader has to notice the 5000 bytes.
  SetField(bytes, CentralAt(bytes, 0) + 24, 4, 3000);
  SetField(bytes, LocalAt(bytes, 0) + 22, 4, 3000);
  std::ofstream(folder / "a.zip", std::ios::binary) << bytes;
  int fd = ::open((folder / "a.zip").c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<ZipEntry> entries;
  ASSERT_TRUE(ReadZipDirectory(fd, entries).ok());
  // With rooms of 1, 3000 bytes may be given before the next one is refused. A first step that
  // fills 4096 is already past the size, and nothing of it is given.
  for (size_t room : {size_t{1}, size_t{4096}}) {
    ZipEntryReader reader(fd, entries[0]);
    std::vector<char> piece(room);
    uint64_t given = 0;
    int64_t n;
    while ((n = reader.Read(piece.data(), room)) > 0) given += static_cast<uint64_t>(n);
    EXPECT_EQ(n, -1) << "rooms of " << room;
    EXPECT_LE(given, 3000u) << "rooms of " << room;
    EXPECT_THAT(reader.status().reason(), ::testing::HasSubstr("a.xml が壊れています"));
  }
  ::close(fd);
}

TEST(ZipReaderTest, RefusesAnArchiveCutAnywhere) {
  ScratchFolder folder;
  // The second form adds the ZIP64 fields to the archive, so the cuts fall inside those too.
  for (uint64_t zip64_from : {uint64_t{0xFFFFFFFF}, uint64_t{0}}) {
    ASSERT_EQ(WriteWithZipWriter(folder / "w.zip", {{"a.xml", "<a/>"}, {"b.xml", "<b/>"}}, zip64_from), "");
    const std::string bytes = Bytes(folder / "w.zip");
    // Starts with an empty file and stops one byte short of the whole archive, the only length
    // that would be accepted.
    for (size_t size = 0; size < bytes.size(); ++size) {
      // Opening the stream empties the file first, so nothing of the previous cut remains.
      std::ofstream(folder / "a.zip", std::ios::binary) << bytes.substr(0, size);
      int fd = ::open((folder / "a.zip").c_str(), O_RDONLY | O_CLOEXEC);
      std::vector<ZipEntry> entries;
      EXPECT_FALSE(ReadZipDirectory(fd, entries).ok()) << "cut to " << size << " of " << bytes.size();
      ::close(fd);
    }
  }
}

}  // namespace
}  // namespace tabelko::office::testing
