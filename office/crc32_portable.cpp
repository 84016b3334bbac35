/*
 * Passes the arguments straight to zlib's crc32_z and returns its result unchanged.
 */
#include "office/crc32.h"

#include <zlib.h>

namespace tabelko::office {

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc, static_cast<const unsigned char*>(data), size));
}

}  // namespace tabelko::office
