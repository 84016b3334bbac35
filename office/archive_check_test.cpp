/*
 * Builds ZIP archives in scratch folders, runs VerifyArchive on each and compares the Status with
 * the outcome expected. The archives have two sources: libzip writes stored parts whose text a
 * case has already changed, and a hand-made ZIP writer lays out entries whose CRC, size or deflate
 * stream may contradict their content. The table-driven tests start every case from whole data and
 * apply one change, so a refusal can be traced to that change. They compare the message as well,
 * so a refusal must also name the part concerned.
 */
#include "office/archive_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "office/tests/libzip_archives.h"
#include "office/tests/office_test_support.h"

namespace tabelko::office::testing {
namespace {

using Parts = ZipParts;

// An archive of |parts|, stored without compression so its bytes can be damaged.
std::string WriteArchive(const std::string& path, const Parts& parts) {
  return WriteWithLibzip(path, parts, ZIP_CM_STORE);
}

// The part name has a leading slash here, while the entry itself is "a/sheet.xml"; the check has
// to match the two to notice that a named part is gone.
const std::string kTypes =
    R"(<?xml version="1.0"?>)"
    "\n"
    R"(<Types><Override PartName="/a/sheet.xml" ContentType="x"/></Types>)";
const std::string kSheet = "<?xml version=\"1.0\"?>\n<sheet xmlns=\"x\"><row/></sheet>\n";
// The sheet is deliberately not listed, so in the case without it only [Content_Types].xml can
// tell that it is missing.
constexpr std::array<std::string_view, 1> kRequired = {"_rels/.rels"};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The descriptor is opened and closed here, around the call. Without |expected| no part is
// compared with written counts, only the archive's own structure and XML are checked.
Status Verify(const std::string& path, std::span<const PartExpectation> expected = {}) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  Status whole = VerifyArchive(fd, kRequired, expected);
  ::close(fd);
  return whole;
}

// The cases change parts by position, so this order must hold: 0 is the content types, 1 the
// relationships, 2 the sheet.
Parts Whole() { return {{"[Content_Types].xml", kTypes}, {"_rels/.rels", "<r></r>"}, {"a/sheet.xml", kSheet}}; }

TEST(VerifyArchiveTest, AcceptsAWholeArchiveAndRefusesEachDamage) {
  // Half of the 54-byte sheet is 27 bytes, which ends inside the root's start tag at "<shee". The
  // garbled sheet becomes "<ro</sheet>" at that place, so looking at the closing tag alone would
  // not reveal it. The empty docProps/app.txt is neither required, named nor XML, which shows that
  // the rule against empty entries covers such parts too.
  struct Case {
    const char* what;
    // Runs before the archive is written, so the CRC fits the damaged text and the refusal has to
    // come from the content or the list of parts.
    std::function<void(Parts&)> change;
    const char* error;  ///< nullptr when the archive is whole
  } cases[] = {
      {"whole", [](Parts&) {}, nullptr},
      {"empty content types", [](Parts& p) { p[0].second.clear(); }, "[Content_Types].xml"},
      {"part cut short", [](Parts& p) { p[2].second.resize(p[2].second.size() / 2); }, "a/sheet.xml"},
      // Lost bytes inside a part that still ends with its closing tag.
      {"part garbled inside", [](Parts& p) { p[2].second.replace(p[2].second.find("<row/>"), 6, "<ro"); },
       "a/sheet.xml が XML として壊れています (2 行"},
      {"no XML at all", [](Parts& p) { p[1].second = "r></r>"; }, "_rels/.rels"},
      {"a second root after the end", [](Parts& p) { p[2].second += "<sheet/>\n"; }, "a/sheet.xml"},
      {"named part missing", [](Parts& p) { p.pop_back(); }, "a/sheet.xml"},
      {"required part missing", [](Parts& p) { p.erase(p.begin() + 1); }, "_rels/.rels"},
      {"empty part", [](Parts& p) { p.push_back({"docProps/app.txt", ""}); }, "docProps/app.txt"},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    Parts parts = Whole();
    c.change(parts);
    // The writer returns an empty string on success; a failed write ends the test here instead of
    // passing as a refusal.
    ASSERT_EQ(WriteArchive(folder / "a.zip", parts), "") << c.what;
    Status whole = Verify(folder / "a.zip");
    EXPECT_EQ(whole.ok(), c.error == nullptr) << c.what << ": " << whole.reason();
    if (c.error) {
      EXPECT_THAT(whole.reason(), ::testing::HasSubstr(c.error)) << c.what;
    }
  }
}

// A part that is well-formed but holds less, or other, than was written.
TEST(VerifyArchiveTest, ComparesWhatAPartHoldsWithWhatWasWritten) {
  ScratchFolder folder;
  Parts parts = Whole();
  // Two rows hold three cells, A2, B2 and B3. Row 3 has no cell in column A, so the cell count is
  // not simply rows times columns.
  parts[2].second = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><sheet><row r="2"><c r="A2"/><c r="B2"/></row>)"
                    R"(<row r="3"><c r="B3"/></row></sheet>)";
  ASSERT_EQ(WriteArchive(folder / "a.zip", parts), "");
  PartExpectation written{.part = "a/sheet.xml",
                          .counts = {{"row", 2}, {"c", 3}},
                          .last_element = "c",
                          .last_attribute = "r",
                          .last_value = "B3"};
  EXPECT_TRUE(Verify(folder / "a.zip", {&written, 1}).ok());
  // Each change breaks one field of |written| while the archive stays the same. The messages are
  // compared in full, so the found and the written numbers must appear in their right places.
  struct Case {
    const char* what;
    std::function<void(PartExpectation&)> change;
    const char* error;
  } cases[] = {
      {"more rows written", [](PartExpectation& e) { e.counts[0].second = 3; },
       "a/sheet.xml の <row> が 2 個あります (書き込んだのは 3 個)"},
      {"fewer cells written", [](PartExpectation& e) { e.counts[1].second = 2; },
       "a/sheet.xml の <c> が 3 個あります (書き込んだのは 2 個)"},
      {"another last cell", [](PartExpectation& e) { e.last_value = "8r"; },
       "a/sheet.xml の最後の <c> の r が \"B3\" です (書き込んだのは \"8r\")"},
      {"a part that is not there", [](PartExpectation& e) { e.part = "a/other.xml"; }, "a/other.xml がありません"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one case's change from reaching the next.
    PartExpectation expected = written;
    c.change(expected);
    Status whole = Verify(folder / "a.zip", {&expected, 1});
    EXPECT_FALSE(whole.ok()) << c.what;
    EXPECT_EQ(whole.reason(), c.error) << c.what;
  }
}

// A field may be as long as a line (256 MiB): a text far longer than the
// parser's pieces, and than its 10 MB guard on texts it keeps, reads whole.
TEST(VerifyArchiveTest, TakesATextLongerThanTheParsersGuard) {
  ScratchFolder folder;
  Parts parts = Whole();
  // 12 << 20 is 12,582,912 characters in a single text node, above the 10 MB guard. The cell and
  // row close after it, so the parser has to get past the text to reach a well-formed end.
  parts[2].second = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><sheet><row><c r="A1"><t>)" + std::string(12 << 20, 'x') +
                    "</t></c></row></sheet>";
  ASSERT_EQ(WriteArchive(folder / "a.zip", parts), "");
  PartExpectation written{.part = "a/sheet.xml",
                          .counts = {{"row", 1}, {"c", 1}},
                          .last_element = "c",
                          .last_attribute = "r",
                          .last_value = "A1"};
  Status whole = Verify(folder / "a.zip", {&written, 1});
  EXPECT_TRUE(whole.ok()) << whole.reason();
}

// An entry as an archive holds it: its stored bytes and the fields that
// describe them, which need not tell the truth.
struct StoredEntry {
  std::string name;
  // RawArchive takes the compressed size from this string's length. A stream that is cut or
  // extended therefore still has a matching compressed size, and the fault shows only when it is
  // inflated.
  std::string stored;
  // Of the inflated text, not of the stored bytes.
  uint32_t crc = 0;
  uint64_t size = 0;  ///< inflated
  uint16_t method = ZIP_CM_STORE;
};

// Stored without compression, so the stored bytes are the text and one length serves for both
// sizes.
StoredEntry Plain(std::string name, const std::string& text) {
  return {std::move(name), text, static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size())),
          text.size()};
}

// Starts from Plain so that the CRC and size describe the text before compression, then replaces
// the stored bytes and the method.
StoredEntry Deflated(std::string name, const std::string& text) {
  StoredEntry entry = Plain(std::move(name), text);
  z_stream stream{};
  // Negative window bits give a raw deflate stream without the zlib header and trailer, which is
  // the form a ZIP entry holds.
  EXPECT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // With room for the worst case, a single deflate call with Z_FINISH can complete the stream, so
  // no output loop is needed.
  entry.stored.resize(deflateBound(&stream, text.size()));
  // zlib declares next_in without const by default, but deflate only reads from it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(entry.stored.data());
  stream.avail_out = static_cast<uInt>(entry.stored.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  entry.stored.resize(stream.total_out);
  deflateEnd(&stream);
  entry.method = ZIP_CM_DEFLATE;
  return entry;
}

// |value| in |bytes| little-endian bytes; bytes past the eighth are 0.
void Put(std::string& out, uint64_t value, int bytes) {
  // Shifting a 64-bit value by 64 or more is undefined, hence the test on i. It also lets one call
  // write a longer run of zeros, such as the 12 bytes in the directory header.
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
}

// The archive of |entries|, its local headers and central directory alike.
std::string RawArchive(const std::vector<StoredEntry>& entries) {
  std::string archive, directory;
  for (const StoredEntry& e : entries) {
    // The same bytes go into the local header and the directory, so a false CRC or size agrees in
    // both places and only the data can expose it.
    std::string fields;  // from the version needed to the name's length
    Put(fields, 20, 2);
    Put(fields, 0, 2);
    Put(fields, e.method, 2);
    Put(fields, 0, 2);
    // A DOS date keeps the day in the low five bits and the month above them, so this is 1 January
    // 1980; zero would give month 0 and day 0.
    Put(fields, (1 << 5) | 1, 2);
    Put(fields, e.crc, 4);
    Put(fields, e.stored.size(), 4);
    Put(fields, e.size, 4);
    Put(fields, e.name.size(), 2);
    Put(directory, 0x02014b50, 4);
    Put(directory, 20, 2);
    directory += fields;
    Put(directory, 0, 2 + 2 + 2 + 2 + 4);  // extra and comment lengths, disk, attributes
    // The offset of this entry's local header. It has to be taken before the header is appended to
    // |archive| below.
    Put(directory, archive.size(), 4);
    directory += e.name;
    Put(archive, 0x04034b50, 4);
    archive += fields;
    Put(archive, 0, 2);
    archive += e.name + e.stored;
  }
  // Taken before the directory is appended, because the end record needs the position where the
  // directory begins.
  const size_t directory_at = archive.size();
  archive += directory;
  Put(archive, 0x06054b50, 4);
  Put(archive, 0, 4);
  Put(archive, entries.size(), 2);
  Put(archive, entries.size(), 2);
  Put(archive, directory.size(), 4);
  Put(archive, directory_at, 4);
  Put(archive, 0, 2);
  return archive;
}

// The large part deflated, as the servers write it: inflated here from its
// stored bytes, which must make one deflate stream to the entry's end with
// the size and CRC the archive gives.
TEST(VerifyArchiveTest, InflatesALargeDeflatedPartAndRefusesEachDamage) {
  std::string sheet = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)" "\n<sheet xmlns=\"x\">";
  // Some 309,000 bytes of XML once all rows are in, with row numbers that differ so the stream is
  // not one repeated string.
  for (int i = 0; i < 20000; ++i) sheet += "<row r=\"" + std::to_string(i) + "\"/>";
  sheet += "</sheet>";
  const PartExpectation written{.part = "a/sheet.xml", .counts = {{"row", 20000}}};
  struct Case {
    const char* what;
    // The changes act on the finished entry, so the CRC and size go on describing the original
    // text unless a case alters them. In 0xFF the low three bits ask for a reserved block type, so
    // inflating fails at the first block. The empty case still has a few stored bytes, since an
    // empty deflate stream has an end block, but it inflates to nothing.
    std::function<void(StoredEntry&)> change;
    const char* error;  ///< nullptr when the archive is whole
  } cases[] = {
      {"whole", [](StoredEntry&) {}, nullptr},
      {"stream cut short", [](StoredEntry& e) { e.stored.resize(e.stored.size() - 3); }, "a/sheet.xml"},
      {"stream cut to half", [](StoredEntry& e) { e.stored.resize(e.stored.size() / 2); }, "a/sheet.xml"},
      {"bytes after the stream", [](StoredEntry& e) { e.stored += "<x/>"; }, "a/sheet.xml"},
      {"a second stream after the first", [](StoredEntry& e) { e.stored += e.stored; }, "a/sheet.xml"},
      {"wrong CRC", [](StoredEntry& e) { e.crc ^= 0x100; }, "a/sheet.xml の CRC"},
      {"size too large", [](StoredEntry& e) { e.size += 1; }, "a/sheet.xml"},
      {"size too small", [](StoredEntry& e) { e.size -= 1; }, "a/sheet.xml"},
      {"a stored byte altered", [](StoredEntry& e) { e.stored[e.stored.size() / 2] ^= 0x10; }, "a/sheet.xml"},
      {"not deflate at all", [](StoredEntry& e) { e.stored.assign(e.stored.size(), '\xFF'); }, "a/sheet.xml"},
      {"empty", [](StoredEntry& e) { e = Deflated("a/sheet.xml", ""); }, "a/sheet.xml"},
  };
  for (const Case& c : cases) {
    StoredEntry large = Deflated("a/sheet.xml", sheet);
    c.change(large);
    ScratchFolder folder;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Verify opens it.
    std::ofstream(folder / "a.zip", std::ios::binary)
        << RawArchive({Plain("[Content_Types].xml", kTypes), Plain("_rels/.rels", "<r></r>"), large});
    Status whole = Verify(folder / "a.zip", {&written, 1});
    EXPECT_EQ(whole.ok(), c.error == nullptr) << c.what << ": " << whole.reason();
    if (c.error) {
      EXPECT_THAT(whole.reason(), ::testing::HasSubstr(c.error)) << c.what;
    }
  }
}

TEST(VerifyArchiveTest, RefusesADamagedEntryAndWhatIsNoArchive) {
  ScratchFolder folder;
  ASSERT_EQ(WriteArchive(folder / "a.zip", Whole()), "");
  std::string bytes = ReadAll(folder / "a.zip");
  // The search works because the parts are stored uncompressed.
  size_t at = bytes.find("<row/>");
  ASSERT_NE(at, std::string::npos);
  // "<Row/>" is still well-formed and of the same length, so the XML and the sizes give no hint
  // and only the CRC differs.
  bytes[at + 1] = 'R';  // the stored bytes no longer match their CRC
  std::ofstream(folder / "crc.zip", std::ios::binary) << bytes;
  Status crc = Verify(folder / "crc.zip");
  EXPECT_FALSE(crc.ok());
  EXPECT_THAT(crc.reason(), ::testing::HasSubstr("a/sheet.xml"));

  // The end record and directory sit at the end of a ZIP file, so the first half has lost the part
  // from which an archive is opened.
  std::ofstream(folder / "half.zip", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  EXPECT_FALSE(Verify(folder / "half.zip").ok());
  std::ofstream(folder / "empty.zip", std::ios::binary) << "";
  EXPECT_FALSE(Verify(folder / "empty.zip").ok());
}

}  // namespace
}  // namespace tabelko::office::testing
