#include "office/inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace tabelko::office::testing {
namespace {

// |data| as a raw deflate stream at |level| (0 stores it).
std::string Deflated(std::string_view data, int level) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Cells of a table as the servers write them, with some bytes no model of
// XML would guess: long repeats, far references, and noise.
std::string Sample(size_t size) {
  std::mt19937 random(11);
  std::string text;
  while (text.size() < size) {
    text += "<w:tc><w:p><w:r><w:t>";
    for (int i = static_cast<int>(random() % 12); i > 0; --i) text += static_cast<char>('a' + random() % 26);
    if (random() % 7 == 0) {
      for (int i = 0; i < 40; ++i) text += static_cast<char>(random());
    }
    text += "</w:t></w:r></w:p></w:tc>";
  }
  text.resize(size);
  return text;
}

uint32_t ZlibCrc(std::string_view data) {
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

struct Outcome {
  std::string made;
  Inflate::Step last = Inflate::Step::kMore;
  size_t unused = 0;
};

// Inflates |stored| given |piece| bytes at a time into rooms of |room|
// bytes, as the archive check drives it, until the stream ends, breaks or
// runs out of stored bytes.
Outcome InflateAll(Inflate& inflater, std::string_view stored, size_t piece, size_t room) {
  Outcome outcome;
  std::string out(room, '\0');
  size_t given = 0;
  bool full = false;
  while (true) {
    if (inflater.unused() == 0 && !full) {
      if (given == stored.size()) break;
      const size_t n = std::min(piece, stored.size() - given);
      inflater.Give(reinterpret_cast<const unsigned char*>(stored.data() + given), n);
      given += n;
    }
    size_t made = 0;
    outcome.last = inflater.Next(reinterpret_cast<unsigned char*>(out.data()), room, made);
    outcome.made.append(out, 0, made);
    full = made == room;
    if (outcome.last != Inflate::Step::kMore) break;
  }
  outcome.unused = inflater.unused() + (stored.size() - given);
  return outcome;
}

using Maker = std::unique_ptr<Inflate> (*)();

class InflateTest : public ::testing::TestWithParam<Maker> {
 protected:
  std::unique_ptr<Inflate> New() {
    std::unique_ptr<Inflate> inflater = GetParam()();
    EXPECT_NE(inflater, nullptr);
    return inflater;
  }
};

// Whatever the sizes of the stored pieces and of the room, the stream
// comes back whole with its CRC, and ends exactly where it does.
TEST_P(InflateTest, GivesTheStreamBackInAnyPieces) {
  const std::string data = Sample(300000);
  for (int level : {0, 1, 9}) {
    const std::string stored = Deflated(data, level);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, stored.size()}) {
      for (size_t room : {size_t{1}, size_t{3}, size_t{65536}}) {
        if (piece == 1 && room == 1 && level != 1) continue;  // slow, and no edge the others miss
        std::unique_ptr<Inflate> inflater = New();
        const Outcome outcome = InflateAll(*inflater, stored, piece, room);
        ASSERT_EQ(outcome.last, Inflate::Step::kEnd) << level << " " << piece << " " << room;
        ASSERT_TRUE(outcome.made == data) << level << " " << piece << " " << room;
        EXPECT_EQ(outcome.unused, 0u);
        EXPECT_EQ(inflater->crc(), ZlibCrc(data));
      }
    }
  }
}

TEST_P(InflateTest, EmptyStream) {
  std::unique_ptr<Inflate> inflater = New();
  const Outcome outcome = InflateAll(*inflater, Deflated("", 1), 4096, 65536);
  EXPECT_EQ(outcome.last, Inflate::Step::kEnd);
  EXPECT_EQ(outcome.made, "");
  EXPECT_EQ(inflater->crc(), 0u);
}

// Bytes after the stream's end are left unread, however the stored bytes
// came: the check refuses them.
TEST_P(InflateTest, LeavesWhatFollowsTheStream) {
  const std::string data = Sample(5000);
  for (size_t extra : {size_t{1}, size_t{2}, size_t{7}, size_t{8}, size_t{9}, size_t{100}}) {
    for (size_t piece : {size_t{7}, size_t{1} << 16}) {
      std::unique_ptr<Inflate> inflater = New();
      const Outcome outcome = InflateAll(*inflater, Deflated(data, 1) + std::string(extra, 'x'), piece, 65536);
      EXPECT_EQ(outcome.last, Inflate::Step::kEnd);
      EXPECT_EQ(outcome.made, data);
      EXPECT_EQ(outcome.unused, extra) << piece;
    }
  }
}

// A stream cut anywhere never ends, even with all its bytes made: it asks for more.
TEST_P(InflateTest, CutStreamNeverEnds) {
  const std::string stored = Deflated(Sample(20000), 1);
  for (size_t keep : {size_t{0}, size_t{1}, stored.size() / 2, stored.size() - 1}) {
    std::unique_ptr<Inflate> inflater = New();
    const Outcome outcome = InflateAll(*inflater, stored.substr(0, keep), 4096, 65536);
    EXPECT_EQ(outcome.last, Inflate::Step::kMore) << keep;
  }
}

// Bytes that no deflate stream holds: a reserved block type, a distance
// back beyond the start.
TEST_P(InflateTest, RefusesWhatIsNoDeflateStream) {
  const std::string reserved_block("\x07\x00\x00\x00", 4);
  // A fixed-code block whose first symbol is a match of length 3 at distance 1.
  const std::string far_back("\x03\x02\x00\x00", 4);
  for (const std::string& stored : {reserved_block, far_back}) {
    std::unique_ptr<Inflate> inflater = New();
    EXPECT_EQ(InflateAll(*inflater, stored, 4096, 65536).last, Inflate::Step::kBroken);
  }
}

INSTANTIATE_TEST_SUITE_P(Inflaters, InflateTest, ::testing::Values(&NewZlibInflate, &NewInflate),
                         [](const ::testing::TestParamInfo<Maker>& info) {
                           return info.index == 0 ? std::string("Zlib") : std::string("Fastest");
                         });

}  // namespace
}  // namespace tabelko::office::testing
