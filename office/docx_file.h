// Saves a document model as WordprocessingML in a ZIP container.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "office/document_model.h"
#include "office/result.h"

namespace tabelko::office {

/// Writes |doc| as a .docx into the empty file |fd|, staging its largest
/// part in |scratch_folder|.
Status WriteDocx(const DocumentModel& doc, int fd, const std::string& scratch_folder,
                 const std::function<void(int percent)>& progress = nullptr);

/// Reads the .docx written into |fd| back: every part whole and
/// well-formed to its end, and the body holding the paragraphs, tables, rows
/// and cells of |doc|.  Else the damage found.
Status CheckDocx(const DocumentModel& doc, int fd);

/// Appends |utf8| escaped for XML text, dropping what XML cannot hold.
void AppendXmlText(std::string& out, std::string_view utf8);

// The elements of the document and styles parts, each appended to |out|.

/// A paragraph of |text| in one run; a tab becomes <w:tab/>, and a piece
/// with a blank at either edge is marked xml:space="preserve" so that readers
/// keep the blank.  Empty text gives <w:p/>.
void AppendParagraph(std::string& out, std::string_view text);
/// Opens a bordered table of |columns| equal columns sharing |text_width|
/// twentieths of a point: its properties and grid.  The caller closes it.
void AppendTableStart(std::string& out, uint32_t columns, int text_width);
/// Row |row| (from 0) of |table| in |doc|, with each cell's shading.
void AppendTableRow(std::string& out, const DocumentModel& doc, const DocumentModel::Table& table, uint32_t row);
/// The section properties: an A4 page, |landscape| or portrait, 2 cm margins.
void AppendSectionProperties(std::string& out, bool landscape);
/// The whole styles part: the defaults and the Normal styles in a font of
/// |half_points|.
std::string StylesPart(int half_points);

}  // namespace tabelko::office
