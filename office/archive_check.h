// Reading a finished ZIP container back before it is published.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "office/result.h"
#include "office/xml_part_check.h"

namespace tabelko::office {

/// True when the archive in |fd| is whole: it opens, holds every part of
/// |required| and every part its [Content_Types].xml names, every entry
/// reads to its end with the right CRC and is not empty, every XML part is
/// well-formed to its end as an XML parser reads it, and each part of
/// |expected| holds what the server wrote.  Else the damage found.
Status VerifyArchive(int fd, std::span<const std::string_view> required,
                     std::span<const PartExpectation> expected = {});

}  // namespace tabelko::office
