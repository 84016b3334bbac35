#include "Project1/base/fields.h"

namespace tabelko {

void SplitFields(std::string_view text, StringList& list, const CodePage& cp) {
  std::string scratch;
  FieldCursor fields(text, cp, scratch);
  list.clear();
  for (std::string_view field; fields.Next(field);) list.emplace_back(field);
}

}  // namespace tabelko
