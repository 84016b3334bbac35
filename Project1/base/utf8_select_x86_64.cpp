#include "Project1/base/utf8_blocks.h"

namespace tabelko {

Utf8BlockCheck FastestUtf8BlockCheck() {
  // Decided once: the processor does not change during a run.
  static const Utf8BlockCheck check = __builtin_cpu_supports("avx2") ? Utf8Blocks32 : Utf8Blocks16;
  return check;
}

}  // namespace tabelko
