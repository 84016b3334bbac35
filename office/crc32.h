// The CRC-32 of ZIP archives (and of gzip and PNG), faster than zlib's
// tables where the processor multiplies without carries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tabelko::office {

/// The CRC-32 of the |size| bytes at |data| continued from |crc|, the CRC of
/// the bytes before them (0 for none): what zlib's crc32_z gives.
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

}  // namespace tabelko::office
