/*
 * Inflates raw deflate data through one z_stream, which keeps the input position and the window
 * between calls. Give points that stream at the caller's bytes; each Next drains them into the
 * caller's room and extends the CRC-32. The maker hands an object out only once zlib has set the
 * stream up, so the other methods can count on it.
 */
#include <zlib.h>

#include <new>

#include "office/crc32.h"
#include "office/inflate.h"

namespace tabelko::office {

namespace {

class ZlibInflate final : public Inflate {
 public:
  // Negative window bits select raw deflate, which has no trailer checksum; hence the separate
  // crc_.
  ZlibInflate() : ready_(inflateInit2(&stream_, -MAX_WBITS) == Z_OK) {}
  ~ZlibInflate() override {
    if (ready_) inflateEnd(&stream_);
  }

  bool ready() const { return ready_; }

  void Give(const unsigned char* in, size_t size) override {
    stream_.next_in = const_cast<unsigned char*>(in);  // zlib never writes through it
    stream_.avail_in = static_cast<uInt>(size);
  }
  size_t unused() const override { return stream_.avail_in; }

  Step Next(unsigned char* out, size_t room, size_t& made) override {
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(room);
    const int code = inflate(&stream_, Z_NO_FLUSH);
    made = room - stream_.avail_out;
    crc_ = Crc32(crc_, out, made);
    switch (code) {
      case Z_STREAM_END: return Step::kEnd;
      case Z_OK:
      case Z_BUF_ERROR: return Step::kMore;  // no progress without more input or room
      case Z_MEM_ERROR: return Step::kNoMemory;
      default: return Step::kBroken;
    }
  }
  uint32_t crc() const override { return crc_; }

 private:
  z_stream stream_{};
  bool ready_;
  uint32_t crc_ = 0;
};

}  // namespace

std::unique_ptr<Inflate> NewZlibInflate() {
  auto inflater = std::unique_ptr<ZlibInflate>(new (std::nothrow) ZlibInflate());
  if (!inflater || !inflater->ready()) return nullptr;
  return inflater;
}

}  // namespace tabelko::office
