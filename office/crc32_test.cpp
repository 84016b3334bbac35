/*
 * Checks Crc32 against one fixed value and against direct calls of zlib's crc32_z. Inputs are
 * seeded random or constant bytes, varied in length, alignment and starting CRC. A large buffer is
 * also fed in pieces, each result continuing the next call.
 */
#include "office/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace tabelko::office::testing {
namespace {

uint32_t Zlib(uint32_t crc, const unsigned char* p, size_t size) { return static_cast<uint32_t>(crc32_z(crc, p, size)); }

std::vector<unsigned char> RandomBytes(size_t size) {
  // The fixed seed gives the same bytes every run, so a failure repeats.
  std::mt19937 random(7);
  std::vector<unsigned char> bytes(size);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

TEST(Crc32Test, IsTheZipCrc) {
  EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
  // Not a null pointer: for that crc32_z returns 0, whatever CRC came in.
  EXPECT_EQ(Crc32(0x12345678, "", 0), 0x12345678u);
}

// Every length around the folding's 16- and 64-byte blocks, from every
// alignment, from a fresh start and continued: as zlib's.
TEST(Crc32Test, AgreesWithZlibAtEveryLengthAndAlignment) {
  // The furthest read ends at 15 + 300 = 315, within the 400.
  const std::vector<unsigned char> bytes = RandomBytes(400);
  for (size_t start = 0; start < 16; ++start) {
    for (size_t size = 0; size <= 300; ++size) {
      const unsigned char* p = bytes.data() + start;
      ASSERT_EQ(Crc32(0, p, size), Zlib(0, p, size)) << start << " " << size;
      ASSERT_EQ(Crc32(0xA5A5A5A5, p, size), Zlib(0xA5A5A5A5, p, size)) << start << " " << size;
    }
  }
  // Bytes all zero or all ones, which a wrong constant can miss.
  for (unsigned char fill : {0x00, 0xFF}) {
    const std::vector<unsigned char> same(1000, fill);
    EXPECT_EQ(Crc32(0, same.data(), same.size()), Zlib(0, same.data(), same.size())) << int{fill};
  }
}

TEST(Crc32Test, AgreesWithZlibOnALargeBufferReadWholeOrInPieces) {
  const std::vector<unsigned char> bytes = RandomBytes((4 << 20) + 77);
  const uint32_t whole = Zlib(0, bytes.data() + 3, bytes.size() - 3);
  EXPECT_EQ(Crc32(0, bytes.data() + 3, bytes.size() - 3), whole);
  uint32_t pieces = 0;
  // Pieces run 1, 4, 13, 40 and so on, at most 65537; the step adds the old piece before computing
  // the next.
  for (size_t at = 3, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 % 65537 + 1) {
    const size_t size = std::min(piece, bytes.size() - at);
    pieces = Crc32(pieces, bytes.data() + at, size);
  }
  EXPECT_EQ(pieces, whole);
}

}  // namespace
}  // namespace tabelko::office::testing
