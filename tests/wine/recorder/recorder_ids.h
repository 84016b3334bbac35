// Class ids under which the recording server stands in for the office
// applications in a test prefix.
#pragma once

#include <windows.h>

namespace tabelko::recorder {

// {6A1D0B51-7C1E-4E0A-9B7A-54616265C001}
constexpr CLSID kExcelClsid = {0x6a1d0b51, 0x7c1e, 0x4e0a, {0x9b, 0x7a, 0x54, 0x61, 0x62, 0x65, 0xc0, 0x01}};
// {6A1D0B51-7C1E-4E0A-9B7A-54616265C002}
constexpr CLSID kWordClsid = {0x6a1d0b51, 0x7c1e, 0x4e0a, {0x9b, 0x7a, 0x54, 0x61, 0x62, 0x65, 0xc0, 0x02}};

}  // namespace tabelko::recorder
