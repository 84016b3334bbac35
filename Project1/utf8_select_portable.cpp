/*
 * Settles on Utf8Blocks16 without looking at the processor.
 */
#include "Project1/utf8_blocks.h"

namespace tabelko {

Utf8BlockCheck FastestUtf8BlockCheck() { return Utf8Blocks16; }

}  // namespace tabelko
