#include <exception>
#include <string>
#include <string_view>

#include "Project1/base/run_state.h"
#include "platform/automation.h"
#include "platform/texts.h"
#include "writers/writers.h"

namespace tabelko {

namespace {

constexpr int16_t kVerticalText = -4166;  // xlVertical

/// A fresh cell object for (|row|, |column|), counted from B1.  |row| goes by
/// reference: the server may change the caller's copy.
AutoHandle CellAt(RunState& run, int32_t& row, int32_t column) {
  AutoHandle origin = Read(run.ExcelSheet, "Range", {AutoArg::Str("B1")}).ToObject();
  return Read(origin, "Cells", {AutoArg::IntRef(row), AutoArg::Int(column)}).ToObject();
}

/// Creates Excel with a new workbook and takes its first sheet.  False, after
/// telling the user, when any step fails.
bool StartExcel(RunState& run) {
  try {
    run.ExcelApp = run.os.CreateAutomationObject("excel.application");
    run.ExcelApp.set_codec(&run.input());
    Write(run.ExcelApp, "Visible", AutoArg::Bool(run.SysDat.DATA_SHOW));
    run.ExcelHidden = !run.SysDat.DATA_SHOW;
    AutoHandle books = Call(run.ExcelApp, "WorkBooks").ToObject();
    run.ExcelBook = Call(books, "Add").ToObject();
    run.ExcelSheet = Read(run.ExcelBook, "WorkSheets", {AutoArg::Int(1)}).ToObject();
    CallVoid(run.ExcelSheet, "Activate");
    return true;
  } catch (const std::exception&) {
    // Whatever went wrong, the user only learns that Excel is unavailable.
    run.os.ShowMessage(TextFor(UserText::ExcelCannotStart));
    return false;
  }
}

/// The number format that field |k| (1-based) with text |field| gets, or
/// nullptr for none.
const std::string* NumberFormatFor(const RunState& run, std::string_view field, size_t k) {
  static const std::string kText = "@";
  if (run.SysDat.DATA_AUTO) return field.size() >= 2 && field[0] == '0' ? &kText : nullptr;
  if (k <= run.DataFormatList.size() && !run.DataFormatList[k - 1].empty()) return &run.DataFormatList[k - 1];
  return nullptr;
}

void WriteField(RunState& run, std::string_view field, int32_t& row, int32_t k) {
  if (run.SysDat.HEADER_SHOW && run.HeaderPending) {
    AutoHandle interior = Call(CellAt(run, row, k), "Interior").ToObject();
    Write(interior, "ColorIndex", AutoArg::IntRef(run.SysDat.HEADER_COLOR));
  }
  if (const std::string* format = NumberFormatFor(run, field, k)) {
    Write(CellAt(run, row, k), "NumberFormat", AutoArg::Str(*format));
  }
  Write(CellAt(run, row, k), "Value", AutoArg::Str(field));
}

void TurnHeaderRowVertical(RunState& run, int32_t row) {
  std::string rows = std::to_string(row) + ":" + std::to_string(row);
  AutoHandle range = Read(run.ExcelSheet, "Rows", {AutoArg::Str(rows)}).ToObject();
  Write(range, "Orientation", AutoArg::Small(kVerticalText));
}

void FitColumns(RunState& run) {
  CallVoid(Read(run.ExcelSheet, "Columns", {AutoArg::Str("B:IV")}).ToObject(), "Select");
  AutoHandle columns = Read(run.ExcelSheet, "Columns", {AutoArg::Str("B:IV")}).ToObject();
  CallVoid(Call(columns, "EntireColumn").ToObject(), "AutoFit");
  CallVoid(Read(run.ExcelSheet, "Range", {AutoArg::Str("B1")}).ToObject(), "Select");
}

}  // namespace

void BeginExcelBlock(RunState& run, int32_t row) {
  if (!run.ExcelStarted && !StartExcel(run)) return;
  run.ExcelStarted = true;
  if (run.SysDat.TITLE_SHOW) {
    Write(CellAt(run, row, 0), "Value", AutoArg::StrRef(run.SysDat.TITLE_NAME));
  }
}

size_t WriteExcelRow(RunState& run, std::string_view line, int32_t row) {
  FieldCursor fields(line, run.cp(), run.FieldScratch);
  int32_t k = 0;
  for (std::string_view field; fields.Next(field);) WriteField(run, field, row, ++k);
  if (run.SysDat.HEADER_SHOW && run.HeaderPending && run.SysDat.HEADER_TYPE == 2) {
    TurnHeaderRowVertical(run, row);
  }
  run.HeaderPending = false;
  return static_cast<size_t>(k);
}

void FinishExcel(RunState& run) {
  if (run.SysDat.DATA_FIT) FitColumns(run);
  // An Excel started hidden is shown whatever the last section asks: the
  // user could not reach the workbook otherwise.
  if (!run.SysDat.DATA_SHOW || run.ExcelHidden) {
    Write(run.ExcelApp, "Visible", AutoArg::Bool(true));
    run.ExcelHidden = false;
  }
}

const TargetWriter kExcelWriter = {
    .begin_block =
        [](RunState& run) {
          run.ExcelRow += 2;  // a blank row, then the title's
          BeginExcelBlock(run, run.ExcelRow);
        },
    .write_line = [](RunState& run, std::string_view line) { return WriteExcelRow(run, line, ++run.ExcelRow); },
    .finish =
        [](RunState& run) {
          if (run.ExcelStarted) FinishExcel(run);
        },
    .release =
        [](RunState& run) {
          // Each object goes before the one that made it.
          run.ExcelSheet.Clear();
          run.ExcelBook.Clear();
          run.ExcelApp.Clear();
        },
};

}  // namespace tabelko
