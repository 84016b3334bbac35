// Compiled with AVX2 enabled; called only where the processor has it.
#include "Project1/base/utf8_blocks.h"

#include "Project1/base/utf8_blocks_impl.h"

namespace tabelko {

bool Utf8Blocks32(const unsigned char* p, size_t n, bool& high) { return CheckUtf8Blocks<32>(p, n, high); }

}  // namespace tabelko
