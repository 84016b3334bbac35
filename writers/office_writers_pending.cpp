// Until the spreadsheet and document writers land, their blocks fail to
// start honestly, as when no automation server is registered.
#include "Project1/run_state.h"
#include "platform/error.h"
#include "writers/writers.h"

namespace tabelko {

namespace {
void FailOnFields(RunState& run, std::string_view line, const AutoHandle& target) {
  SplitFields(line, run.FieldList, run.cp());
  if (!run.FieldList.empty()) Call(target, "Range", {AutoArg::Str("B1")});
}
}  // namespace

void BeginExcelBlock(RunState& run, int32_t) {
  if (!run.ExcelStarted) run.os.ShowMessage("Excelが起動できません");
}
void WriteExcelRow(RunState& run, std::string_view line, int32_t) {
  FailOnFields(run, line, run.ExcelSheet);
  run.HeaderPending = false;
}
void FinishExcel(RunState&) {}
void BeginWordBlock(RunState& run) {
  if (!run.WordStarted) run.os.ShowMessage("Wordが起動できません");
}
void WriteWordRow(RunState& run, std::string_view line) { FailOnFields(run, line, run.WordDoc); }
void FinishWord(RunState&) {}

}  // namespace tabelko

#include "Project1/sendto.h"

namespace tabelko {
void RunSendToSetup(Platform& os) { os.ShowMessage("Tabelko " TABELKO_VERSION); }
}  // namespace tabelko

namespace tabelko {
void ReleaseAutomationHandles(RunState& run) {
  for (AutoHandle* h : {&run.WordTable, &run.WordDoc, &run.WordApp, &run.ExcelSheet, &run.ExcelBook, &run.ExcelApp}) {
    h->Clear();
  }
}
}  // namespace tabelko
