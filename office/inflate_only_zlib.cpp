/*
 * Makes zlib's inflater the fastest one in this build.
 */
#include "office/inflate.h"

namespace tabelko::office {

std::unique_ptr<Inflate> NewInflate() { return NewZlibInflate(); }

}  // namespace tabelko::office
