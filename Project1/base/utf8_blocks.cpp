/*
 * Instantiates the shared block check for sixteen-byte blocks, which need no AVX2.
 */
#include "Project1/base/utf8_blocks.h"

#include "Project1/base/utf8_blocks_impl.h"

namespace tabelko {

bool Utf8Blocks16(const unsigned char* p, size_t n, bool& high) { return CheckUtf8Blocks<16>(p, n, high); }

}  // namespace tabelko
