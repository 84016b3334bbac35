// Saves a document model as WordprocessingML in a ZIP container.
#pragma once

#include <string>

#include "office/document_model.h"

namespace tabelko::office {

/// Writes |doc| as a .docx into the empty file |fd|, staging its largest
/// part in |scratch_folder|; false with |error| set on failure.
bool WriteDocx(const DocumentModel& doc, int fd, const std::string& scratch_folder, std::string& error);

/// Appends |utf8| escaped for XML text, dropping what XML cannot hold.
void AppendXmlText(std::string& out, std::string_view utf8);

}  // namespace tabelko::office
