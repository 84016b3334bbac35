#include "Project1/base/fields.h"

namespace tabelko {

// Marks the window from |base|.  Where fewer than 64 bytes are left, the
// last 64 of the text are marked and moved down so that |base| comes first;
// a text shorter than that is marked in a copy.
void FieldCursor::MarkWindow(size_t base) {
  using field_marks::kWindow;
  const size_t size = text_.size();
  const auto* data = reinterpret_cast<const unsigned char*>(text_.data());
  base_ = base;
  if (size - base >= kWindow) {
    marks_ = field_marks::MarkBlocks(data + base, lead_from_);
    return;
  }
  const size_t rest = size - base;  // 1 to 63
  if (size >= kWindow) {
    marks_ = field_marks::MarkBlocks(data + size - kWindow, lead_from_);
    marks_.ends >>= kWindow - rest;
    marks_.quotes >>= kWindow - rest;
    return;
  }
  // Bytes past the text are blanks in the copy: their marks go.
  unsigned char copy[kWindow] = {};
  std::memcpy(copy, data + base, rest);
  marks_ = field_marks::MarkBlocks(copy, lead_from_);
  const uint64_t inside = (uint64_t{1} << rest) - 1;
  marks_.ends &= inside;
  marks_.quotes &= inside;
}

void SplitFields(std::string_view text, StringList& list, const CodePage& cp) {
  std::string scratch;
  FieldCursor fields(text, cp, scratch);
  list.clear();
  for (std::string_view field; fields.Next(field);) list.emplace_back(field);
}

}  // namespace tabelko
