#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "Project1/base/run_state.h"
#include "platform/automation.h"
#include "platform/texts.h"
#include "writers/writers.h"

namespace tabelko {

namespace {

constexpr int32_t kFontSize = 9;
constexpr int32_t kPortrait = 0;         // wdOrientPortrait
constexpr int32_t kLandscape = 1;        // wdOrientLandscape
constexpr int32_t kSeparateByTabs = 1;   // wdSeparateByTabs
constexpr int32_t kNoTableFormat = 0;    // wdTableFormatNone
constexpr int32_t kTenPercentGrey = 100; // wdTexture10Percent

/// |n| - 1 with the wrap-around of 32-bit arithmetic.
int32_t OneBefore(int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(n) - 1u); }

/// The document's end position, as the server reports it.
int32_t DocumentEnd(RunState& run) {
  AutoHandle whole = Call(run.WordDoc, "Range").ToObject();
  return Call(whole, "End").ToInteger();
}

/// Creates Word with a new document in 9-point type and the orientation of
/// DATA_TATE.  False, after telling the user, when any step fails.
bool StartWord(RunState& run) {
  try {
    run.WordApp = run.os.CreateAutomationObject("word.application");
    run.WordApp.set_codec(&run.input());
    Write(run.WordApp, "Visible", AutoArg::Bool(run.SysDat.DATA_SHOW));
    run.WordHidden = !run.SysDat.DATA_SHOW;
    AutoHandle documents = Call(run.WordApp, "Documents").ToObject();
    run.WordDoc = Call(documents, "Add").ToObject();
    AutoHandle whole = Call(run.WordDoc, "Range").ToObject();
    AutoHandle font = Call(whole, "Font").ToObject();
    Write(font, "Size", AutoArg::Int(kFontSize));
    AutoHandle page_setup = Call(run.WordDoc, "PageSetup").ToObject();
    Write(page_setup, "Orientation", AutoArg::Int(run.SysDat.DATA_TATE ? kPortrait : kLandscape));
    return true;
  } catch (const std::exception&) {
    // Whatever went wrong, the user only learns that Word is unavailable.
    run.os.ShowMessage(TextFor(UserText::WordCannotStart));
    return false;
  }
}

/// Adds |text| at the end of the document, before its final paragraph mark.
void InsertAtEnd(RunState& run, std::string_view text) {
  int32_t end = DocumentEnd(run);
  AutoHandle at_mark = Call(run.WordDoc, "Range", {AutoArg::Value(Variant::Int32(OneBefore(end)))}).ToObject();
  Write(at_mark, "Text", AutoArg::Str(text));
}

void ShadeFirstRow(RunState& run) {
  AutoHandle columns = Call(run.WordTable, "Columns").ToObject();
  const int32_t count = Call(columns, "Count").ToInteger();
  for (int32_t c = 1; c <= count; ++c) {
    AutoHandle cell = Call(run.WordTable, "Cell", {AutoArg::Int(1), AutoArg::Int(c)}).ToObject();
    AutoHandle shading = Call(cell, "Shading").ToObject();
    Write(shading, "Texture", AutoArg::Int(kTenPercentGrey));
  }
}

/// Turns the text from WordTableStart to the end of the document into a
/// table; its first row is shaded when headers are shown now.
void ConvertBlock(RunState& run) {
  AutoHandle block = Call(run.WordDoc, "Range", {AutoArg::IntRef(run.WordTableStart)}).ToObject();
  run.WordTable = Call(block, "ConvertToTable",
                       {AutoArg::Int(kSeparateByTabs).Named("Separator"), AutoArg::Int(kNoTableFormat).Named("Format")})
                      .ToObject();
  if (run.SysDat.HEADER_SHOW) ShadeFirstRow(run);
}

// Copies the |n| bytes at |from| to |to|.  Fields are mostly short: up to
// sixteen bytes go in two loads and two stores that overlap, with no call.
void CopyField(char* to, const char* from, size_t n) {
  auto both = [&](auto word) {
    decltype(word) head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
  };
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    both(uint64_t{});
  } else if (n >= 4) {
    both(uint32_t{});
  } else if (n >= 2) {
    both(uint16_t{});
  } else if (n == 1) {
    *to = *from;
  }
}

}  // namespace

void BeginWordBlock(RunState& run) {
  if (!run.WordStarted && !StartWord(run)) return;
  if (run.WordStarted) ConvertBlock(run);
  run.WordStarted = true;
  if (run.SysDat.TITLE_SHOW) InsertAtEnd(run, "\r\n" + run.SysDat.TITLE_NAME + "\r\n");
  run.WordTableStart = OneBefore(DocumentEnd(run));
}

size_t WriteWordRow(RunState& run, std::string_view line) {
  FieldCursor fields(line, run.cp(), run.FieldScratch);
  std::string_view field;
  if (!fields.Next(field)) return 0;
  // The row's text: its fields, a tab between each two, and a line end.
  // It is never longer than the line and its line end, so the buffer
  // seldom grows; it is checked all the same.
  std::string& text = run.WordRow;
  if (text.size() < line.size() + 2) text.resize(line.size() + 2);
  size_t used = 0;
  auto put = [&text, &used](std::string_view bytes) {
    if (text.size() - used < bytes.size()) text.resize(std::max(2 * text.size(), used + bytes.size()));
    CopyField(text.data() + used, bytes.data(), bytes.size());
    used += bytes.size();
  };
  // Each field is copied before the next is read: a quoted one may be in
  // the scratch that the next refills.
  put(field);
  size_t count = 1;
  for (; fields.Next(field); ++count) {
    put("\t");
    put(field);
  }
  put("\r\n");
  InsertAtEnd(run, std::string_view(text.data(), used));
  return count;
}

void FinishWord(RunState& run) {
  if (!run.WordStarted) return;
  ConvertBlock(run);
  // A Word started hidden is shown whatever the last section asks: the user
  // could not reach the document otherwise.
  if (!run.SysDat.DATA_SHOW || run.WordHidden) {
    Write(run.WordApp, "Visible", AutoArg::Bool(true));
    run.WordHidden = false;
  }
}

const TargetWriter kWordWriter = {
    .begin_block = BeginWordBlock,
    .write_line = WriteWordRow,
    .finish = FinishWord,
    .release =
        [](RunState& run) {
          // Each object goes before the one that made it.
          run.WordTable.Clear();
          run.WordDoc.Clear();
          run.WordApp.Clear();
        },
};

}  // namespace tabelko
