// ISA-L's inflater against zlib's on any bytes taken as a raw deflate
// stream (the seeds are parts deflated at the servers' level and others):
// whatever zlib inflates whole, the build's fastest inflater inflates to
// the same bytes with the same CRC-32, ending at the same stored byte.  The
// first byte chooses how the stored bytes and the room come in pieces.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "office/inflate.h"

namespace {

using tabelko::office::Inflate;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

// Zip bombs inflate a thousandfold: both stop at the same length.
constexpr size_t kMaxMade = 4 << 20;

struct Outcome {
  std::string made;
  Inflate::Step last = Inflate::Step::kMore;
  size_t unused = 0;
  uint32_t crc = 0;
};

Outcome InflateAll(std::unique_ptr<Inflate> inflater, std::string_view stored, size_t piece, size_t room) {
  Outcome outcome;
  Check(inflater != nullptr, "an inflater");
  std::string out(room, '\0');
  size_t given = 0;
  bool full = false;
  while (outcome.made.size() < kMaxMade) {
    if (inflater->unused() == 0 && !full) {
      if (given == stored.size()) break;
      const size_t n = std::min(piece, stored.size() - given);
      inflater->Give(reinterpret_cast<const unsigned char*>(stored.data() + given), n);
      given += n;
    }
    const size_t offered = inflater->unused();
    size_t made = 0;
    outcome.last = inflater->Next(reinterpret_cast<unsigned char*>(out.data()), room, made);
    outcome.made.append(out, 0, made);
    full = made == room;
    if (outcome.last != Inflate::Step::kMore) break;
    if (made == 0 && offered > 0 && inflater->unused() == offered) break;  // stuck, as the check refuses
  }
  outcome.unused = inflater->unused() + (stored.size() - given);
  outcome.crc = inflater->crc();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static constexpr size_t kPieces[] = {1, 3, 64, 4096, 1 << 16};
  static constexpr size_t kRooms[] = {1, 7, 300, 4096, 1 << 16};
  const size_t piece = kPieces[data[0] % 5];
  const size_t room = kRooms[(data[0] / 5) % 5];
  const std::string_view stored(reinterpret_cast<const char*>(data + 1), size - 1);

  const Outcome zlib = InflateAll(tabelko::office::NewZlibInflate(), stored, piece, room);
  const Outcome fastest = InflateAll(tabelko::office::NewInflate(), stored, piece, room);
  if (zlib.made.size() >= kMaxMade || fastest.made.size() >= kMaxMade) return 0;
  if (zlib.last == Inflate::Step::kEnd) {
    Check(fastest.last == Inflate::Step::kEnd, "a stream zlib inflates whole ends");
    Check(fastest.made == zlib.made, "the same bytes");
    Check(fastest.crc == zlib.crc, "the same CRC");
    Check(fastest.unused == zlib.unused, "the same bytes after the stream");
  }
  return 0;
}
