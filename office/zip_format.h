// The records of a ZIP archive (PKWARE's APPNOTE) as the writer and the
// reader of the program's archives both know them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tabelko::office::zip_format {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint16_t kZip64Extra = 0x0001;
/// A 32-bit field whose value stands in the ZIP64 extra field.
constexpr uint32_t kMarker = 0xFFFFFFFF;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

/// Sizes of the records' fixed parts.
constexpr size_t kLocalSize = 30;
constexpr size_t kCentralSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;

}  // namespace tabelko::office::zip_format
