/*
 * Selects the sixteen-byte check without asking the processor what it supports.
 */
#include "Project1/base/utf8_blocks.h"

namespace tabelko {

Utf8BlockCheck FastestUtf8BlockCheck() { return Utf8Blocks16; }

}  // namespace tabelko
