// Checking a stretch of bytes for valid UTF-8 a vector block at a time, in
// the widest blocks the processor runs.
#pragma once

#include <cstddef>

namespace tabelko {

/// The widest block: the stretches given to a check are multiples of it.
inline constexpr size_t kUtf8Block = 32;

/// Checks [p, p + n), n a multiple of kUtf8Block, with the three bytes
/// before |p| readable (a sequence they open continues at |p|).  False at a
/// byte UTF-8 does not allow there; a sequence still open at the end is
/// checked by the next call.  Sets |high| when a byte above 0x7F is seen.
using Utf8BlockCheck = bool (*)(const unsigned char* p, size_t n, bool& high);

/// Sixteen bytes at a time; runs on every processor.
bool Utf8Blocks16(const unsigned char* p, size_t n, bool& high);

/// Thirty-two bytes at a time with AVX2; x86-64 builds only.
bool Utf8Blocks32(const unsigned char* p, size_t n, bool& high);

/// The fastest check this processor runs; the build picks the file that
/// chooses it.
Utf8BlockCheck FastestUtf8BlockCheck();

}  // namespace tabelko
