#include "Project1/base/run_state.h"
#include "writers/writers.h"

namespace tabelko {

void ReleaseAutomationHandles(RunState& run) {
  // Each object goes before the one that made it.
  run.WordTable.Clear();
  run.WordDoc.Clear();
  run.WordApp.Clear();
  run.ExcelSheet.Clear();
  run.ExcelBook.Clear();
  run.ExcelApp.Clear();
}

}  // namespace tabelko
