#include <isa-l/igzip_lib.h>

#include <new>

#include "office/inflate.h"

namespace tabelko::office {

namespace {

class IsalInflate final : public Inflate {
 public:
  IsalInflate() {
    isal_inflate_init(&state_);
    // The gzip trailer's checksum is the archives' CRC-32; no header or
    // trailer is read.
    state_.crc_flag = ISAL_GZIP_NO_HDR;
  }

  void Give(const unsigned char* in, size_t size) override {
    state_.next_in = const_cast<unsigned char*>(in);  // ISA-L never writes through it
    state_.avail_in = static_cast<uint32_t>(size);
  }
  // Once the stream has ended, bytes read ahead into the bit buffer are
  // bytes after it.
  size_t unused() const override {
    const bool ended = state_.block_state == ISAL_BLOCK_FINISH;
    return state_.avail_in + (ended ? static_cast<size_t>(state_.read_in_length) / 8 : 0);
  }

  Step Next(unsigned char* out, size_t room, size_t& made) override {
    state_.next_out = out;
    state_.avail_out = static_cast<uint32_t>(room);
    const int code = isal_inflate(&state_);
    made = room - state_.avail_out;
    if (code != ISAL_DECOMP_OK) return Step::kBroken;
    return state_.block_state == ISAL_BLOCK_FINISH ? Step::kEnd : Step::kMore;
  }
  uint32_t crc() const override { return state_.crc; }

 private:
  inflate_state state_{};
};

}  // namespace

std::unique_ptr<Inflate> NewInflate() { return std::unique_ptr<Inflate>(new (std::nothrow) IsalInflate()); }

}  // namespace tabelko::office
