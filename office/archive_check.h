// Reading a finished ZIP container back before it is published.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "office/xml_scan.h"

namespace tabelko::office {

/// True when the archive in |fd| is whole: it opens, holds every part of
/// |required| and every part its [Content_Types].xml names, every entry
/// reads to its end with the right CRC and is not empty (a deflated part of
/// |expected| with the size the archive gives, its stream ending where its
/// stored bytes do), each part of |expected| passes the scanner (xml_scan.h) and holds
/// what the server wrote, and every other XML part is well-formed to its end
/// as an XML parser reads it.  Else the damage found.
Status VerifyArchive(int fd, std::span<const std::string_view> required,
                     std::span<const PartExpectation> expected = {});

}  // namespace tabelko::office
