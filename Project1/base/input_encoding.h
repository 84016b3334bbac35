// Deciding, once per run and from the input's own bytes, which code page its
// contents are in.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace tabelko {

/// The byte that ends the input (Ctrl-Z), wherever it stands.
inline constexpr unsigned char kInputEnd = 0x1A;

/// The UTF-8 byte order mark.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

/// What an input's bytes say about their code page.
struct InputEncoding {
  bool bom = false;   ///< starts with the UTF-8 byte order mark EF BB BF
  bool utf8 = false;  ///< a BOM, or valid UTF-8 holding a byte above 0x7F
};

/// What bounds the scan of an input.
struct ScanLimits {
  size_t max_line;         ///< the run ends at a line longer than this
  bool lone_lf_ends_line;  ///< the platform's line rule
  size_t chunk = 1 << 18;  ///< bytes read at a time
};

/// Reads |file| from its first byte to the end of the input (the end of the
/// file, the byte 0x1A, or a line longer than the run takes), stopping
/// early at a BOM or at the first byte that UTF-8 does not allow, then
/// rewinds it and steps over the BOM, if any, so that the first line starts
/// after it.  Memory stays at one chunk.
InputEncoding DetectInputEncoding(ReadableFile& file, const ScanLimits& limits);

/// The codec for an input: UTF-8, or the platform's legacy input code page.
const TextCodec& InputCodecFor(const Platform& os, const InputEncoding& encoding);

}  // namespace tabelko
