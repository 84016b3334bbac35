// A raw deflate stream, as archives store their entries, inflated piece by
// piece with the CRC-32 of what it gave.  zlib's serves every build; where
// the build found ISA-L, its inflater (about half zlib's work with the CRC
// on x86-64) reads the large parts back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tabelko::office {

class Inflate {
 public:
  enum class Step : uint8_t {
    kMore,     ///< it needs more stored bytes, or room for what it holds
    kEnd,      ///< the stream ended; unused() stored bytes stand after it
    kBroken,   ///< the bytes are not a deflate stream
    kNoMemory,
  };

  virtual ~Inflate() = default;
  Inflate(const Inflate&) = delete;
  Inflate& operator=(const Inflate&) = delete;

  /// The next |size| stored bytes, once unused() is 0; they stay the
  /// caller's and must stay put until they are used.
  virtual void Give(const unsigned char* in, size_t size) = 0;
  /// Given bytes not read yet.
  virtual size_t unused() const = 0;
  /// Inflates into the |room| bytes at |out|; |made| says how many it wrote.
  /// A call that fills the room may leave more to come without any more input.
  virtual Step Next(unsigned char* out, size_t room, size_t& made) = 0;
  /// The CRC-32 of every byte made so far.
  virtual uint32_t crc() const = 0;

 protected:
  Inflate() = default;
};

/// The fastest inflater of this build; null when out of memory.
std::unique_ptr<Inflate> NewInflate();
/// zlib's inflater; null when out of memory.
std::unique_ptr<Inflate> NewZlibInflate();

}  // namespace tabelko::office
