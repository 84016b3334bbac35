// Reading a finished ZIP container back before it is published.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "office/result.h"

namespace tabelko::office {

/// True when the archive in |fd| is whole: it opens, holds every part of
/// |required| and every part its [Content_Types].xml names, and every entry
/// reads to its end with the right CRC, is not empty and, when it is XML,
/// ends with the closing tag of its root element.  Else the damage found.
Status VerifyArchive(int fd, std::span<const std::string_view> required);

}  // namespace tabelko::office
