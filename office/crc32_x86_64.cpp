#include "office/crc32.h"

#include <zlib.h>

#include <immintrin.h>

namespace tabelko::office {

namespace {

// Folding by carry-less multiplication: four 128-bit lanes are carried 512
// bits forward at a time, then folded into one, which is reduced to 32 bits
// (Barrett).  The constants are powers of x modulo the bit-reflected
// polynomial 0x104C11DB7, as the ZIP format's CRC reads bits lowest first.
// Only these functions are built for the instructions: the rest of the
// program runs on any x86-64, and folds only where the processor has them.
#define TABELKO_CRC_FOLDING __attribute__((target("pclmul,sse4.1")))

TABELKO_CRC_FOLDING inline __m128i Load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

/// |x| carried forward by the distance of the constants |k|, and |next| added.
TABELKO_CRC_FOLDING inline __m128i FoldInto(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

/// The CRC register after the |size| bytes at |p|, a multiple of 16 and at
/// least 64, from the register |state| (the CRC so far, complemented).
TABELKO_CRC_FOLDING uint32_t Fold(uint32_t state, const unsigned char* p, size_t size) {
  const __m128i k512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);  // 512 bits on
  const __m128i k128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);  // 128 bits on, 64 by the high one
  const __m128i k32 = _mm_set_epi64x(0, 0x163cd6124);  // 32 bits on
  const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);  // x^64 / P, and P
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i a = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i b = Load(p + 16), c = Load(p + 32), d = Load(p + 48);
  const unsigned char* const end = p + size;
  for (p += 64; end - p >= 64; p += 64) {
    a = FoldInto(a, k512, Load(p));
    b = FoldInto(b, k512, Load(p + 16));
    c = FoldInto(c, k512, Load(p + 32));
    d = FoldInto(d, k512, Load(p + 48));
  }
  a = FoldInto(FoldInto(FoldInto(a, k128, b), k128, c), k128, d);
  for (; p != end; p += 16) a = FoldInto(a, k128, Load(p));

  // 128 bits to 64, then to 32.
  a = _mm_xor_si128(_mm_srli_si128(a, 8), _mm_clmulepi64_si128(a, k128, 0x10));
  a = _mm_xor_si128(_mm_srli_si128(a, 4), _mm_clmulepi64_si128(_mm_and_si128(a, low32), k32, 0x00));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(a, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(a, t), 1));
}

bool CanFold() {
  static const bool can = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return can;
}

}  // namespace

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  auto p = static_cast<const unsigned char*>(data);
  if (size >= 64 && CanFold()) {
    const size_t whole = size & ~size_t{15};
    crc = ~Fold(~crc, p, whole);
    p += whole;
    size -= whole;
  }
  return static_cast<uint32_t>(crc32_z(crc, p, size));
}

}  // namespace tabelko::office
