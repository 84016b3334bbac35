// The built-in servers alone, driven with the writers' exact call sequences
// through the automation layer, as a whole run would drive them.
// Usage: office_bench xlsx|docx LINES FOLDER
// Saves FOLDER/bench.xlsx or FOLDER/bench.docx (next free name) and prints
// the seconds taken by the calls and by the save.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/office_bench_data.h"
#include "office/office.h"
#include "platform/automation.h"
#include "platform/codepage.h"

namespace {

using namespace tabelko;
using Clock = std::chrono::steady_clock;

// Messages go to stderr, which leaves stdout to the timing line, and a request to open a document
// is ignored.
class QuietHost : public OfficeHost {
 public:
  void ShowMessage(std::string_view utf8) override { std::fprintf(stderr, "%.*s\n", int(utf8.size()), utf8.data()); }
  void OpenDocument(const std::string&) override {}
};

// Cells counts from the range it is asked of, so with B1 as the origin column 1 is B and column 0
// is A: row 2, column 0 is A2. The row goes by reference, hence the non-const parameter.
AutoHandle Cell(const AutoHandle& sheet, int32_t& row, int32_t column) {
  AutoHandle range = Read(sheet, "Range", {AutoArg::Str("B1")}).ToObject();
  return Read(range, "Cells", {AutoArg::IntRef(row), AutoArg::Int(column)}).ToObject();
}

void RunSpreadsheet(OfficeServers& servers, const TextCodec& codec, long lines) {
  AutoHandle app(servers.Create("excel.application"), &codec);
  Write(app, "Visible", AutoArg::Bool(false));
  AutoHandle book = Call(Call(app, "WorkBooks").ToObject(), "Add").ToObject();
  AutoHandle sheet = Read(book, "WorkSheets", {AutoArg::Int(1)}).ToObject();
  CallVoid(sheet, "Activate");
  int32_t row = 2;
  std::string title = "bench";
  Write(Cell(sheet, row, 0), "Value", AutoArg::StrRef(title));
  char field[32];
  for (long n = 0; n < lines; ++n) {
    row = static_cast<int32_t>(n + 3);
    for (int k = 0; k < kBenchFields; ++k) {
      int kind = BenchField(n, k, field);
      if (n == 0) {
        int32_t color = 40;
        Write(Call(Cell(sheet, row, k + 1), "Interior").ToObject(), "ColorIndex", AutoArg::IntRef(color));
      }
      if (kind == 1) Write(Cell(sheet, row, k + 1), "NumberFormat", AutoArg::Str("@"));
      // Numbers are passed as strings too, so telling them from text is the server's work and part
      // of the time measured.
      Write(Cell(sheet, row, k + 1), "Value", AutoArg::Str(field));
    }
  }
  CallVoid(Read(sheet, "Columns", {AutoArg::Str("B:IV")}).ToObject(), "Select");
  CallVoid(Call(Read(sheet, "Columns", {AutoArg::Str("B:IV")}).ToObject(), "EntireColumn").ToObject(), "AutoFit");
  CallVoid(Read(sheet, "Range", {AutoArg::Str("B1")}).ToObject(), "Select");
  Write(app, "Visible", AutoArg::Bool(true));
}

// End is read again for each insertion because the text has grown since; one less is the place
// just before the closing paragraph mark, so what is inserted stays ahead of it.
void InsertAtEnd(const AutoHandle& doc, const std::string& text) {
  int32_t end = Call(Call(doc, "Range").ToObject(), "End").ToInteger();
  Write(Call(doc, "Range", {AutoArg::Value(Variant::Int32(end - 1))}).ToObject(), "Text", AutoArg::Str(text));
}

void RunDocument(OfficeServers& servers, const TextCodec& codec, long lines) {
  AutoHandle app(servers.Create("word.application"), &codec);
  Write(app, "Visible", AutoArg::Bool(false));
  AutoHandle doc = Call(Call(app, "Documents").ToObject(), "Add").ToObject();
  Write(Call(Call(doc, "Range").ToObject(), "Font").ToObject(), "Size", AutoArg::Int(9));
  Write(Call(doc, "PageSetup").ToObject(), "Orientation", AutoArg::Int(1));
  InsertAtEnd(doc, "\r\nbench\r\n");
  // Taken after the title and before the first row, this is the position where that row goes in,
  // so the range made from it later leaves the title out of the table.
  int32_t table_start = Call(Call(doc, "Range").ToObject(), "End").ToInteger() - 1;
  char field[32];
  std::string line;
  for (long n = 0; n < lines; ++n) {
    line.clear();
    for (int k = 0; k < kBenchFields; ++k) {
      BenchField(n, k, field);
      // Ten fields get nine tabs, so no line ends in an empty cell once the text is cut into a
      // table.
      if (k) line += '\t';
      line += field;
    }
    line += "\r\n";
    InsertAtEnd(doc, line);
  }
  AutoHandle range = Call(doc, "Range", {AutoArg::IntRef(table_start)}).ToObject();
  AutoHandle table =
      Call(range, "ConvertToTable", {AutoArg::Int(1).Named("Separator"), AutoArg::Int(0).Named("Format")}).ToObject();
  int32_t columns = Call(Call(table, "Columns").ToObject(), "Count").ToInteger();
  for (int32_t c = 1; c <= columns; ++c) {
    AutoHandle shading = Call(Call(table, "Cell", {AutoArg::Int(1), AutoArg::Int(c)}).ToObject(), "Shading").ToObject();
    Write(shading, "Texture", AutoArg::Int(100));
  }
  Write(app, "Visible", AutoArg::Bool(true));
}

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: office_bench xlsx|docx LINES FOLDER\n");
    return 2;
  }
  std::string_view kind = argv[1];
  long lines = std::atol(argv[2]);
  Utf8Codec codec;
  QuietHost host;
  bool ok;
  // The clock starts ahead of the servers' construction, so setting them up counts as well.
  auto start = Clock::now();
  double calls;
  {
    OfficeServers servers(host);
    // Nothing in this program writes or reads bench.txt; the path gives the saved file its folder
    // and base name.
    servers.SetInputPath(std::string(argv[3]) + "/bench.txt");
    if (kind == "xlsx") {
      RunSpreadsheet(servers, codec, lines);
    } else {
      RunDocument(servers, codec, lines);
    }
    ok = servers.Shutdown();
    // Read before the block closes, so destroying the servers is not counted.
    calls = Since(start);  // the run and the save
  }
  std::printf("%s %ld lines: %.2f s\n", argv[1], lines, calls);
  return ok ? 0 : 1;
}
