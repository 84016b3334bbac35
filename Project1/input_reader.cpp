#include "Project1/input_reader.h"

#include <cstring>

#include "platform/error.h"
#include "platform/texts.h"
#include "writers/writers.h"

namespace tabelko {

namespace {


}  // namespace

LineReader::LineReader(ReadableFile& file, size_t chunk, size_t max_line)
    : file_(file), max_line_(max_line), buffer_(chunk) {}

void LineReader::Append(std::string& line, const char* start, size_t length) const {
  if (line.size() + length > max_line_) throw AppError(ErrorKind::InOut, TextFor(UserText::LineTooLong));
  line.append(start, length);
}

bool LineReader::Fill() {
  pos_ = 0;
  end_ = file_.Read(buffer_.data(), buffer_.size());
  return end_ > 0;
}

bool LineReader::Next(std::string& line) {
  line.clear();
  bool started = false;
  while (!done_) {
    if (pos_ == end_ && !Fill()) {
      done_ = true;
      break;
    }
    if (skip_lf_) {
      skip_lf_ = false;
      if (buffer_[pos_] == '\n') {
        ++pos_;
        continue;
      }
    }
    const char* start = buffer_.data() + pos_;
    size_t avail = end_ - pos_;
    const char* cr = static_cast<const char*>(std::memchr(start, '\r', avail));
    size_t length = cr ? static_cast<size_t>(cr - start) : avail;
    if (const char* eof = static_cast<const char*>(std::memchr(start, 0x1A, length))) {
      Append(line, start, static_cast<size_t>(eof - start));
      done_ = true;
      return true;
    }
    Append(line, start, length);
    pos_ += length;
    if (cr) {
      ++pos_;
      skip_lf_ = true;
      return true;
    }
    started = true;
  }
  return started;
}

void BeginDataBlock(RunState& run, SectionKind kind, int32_t row) {
  switch (kind) {
    case SectionKind::Excel: BeginExcelBlock(run, row); break;
    case SectionKind::Word: BeginWordBlock(run); break;
    case SectionKind::Html: BeginHtmlBlock(run); break;
    case SectionKind::None: break;
  }
}

namespace {

// The first section's settings are complete once its first block starts or
// the next section begins.
void TellFirstSection(RunState& run) {
  if (run.FirstSectionTold) return;
  run.FirstSectionTold = true;
  run.os.SetFirstSectionShown(run.SysDat.DATA_SHOW);
}

void StartBlock(RunState& run) {
  TellFirstSection(run);
  if (run.CurrentSection == SectionKind::Excel) run.ExcelRow += 2;
  BeginDataBlock(run, run.CurrentSection, run.ExcelRow);
  run.HeaderPending = true;
  run.SettingsMode = false;
}

void EnterSection(RunState& run, SectionKind kind) {
  if (run.CurrentSection != SectionKind::None) TellFirstSection(run);
  run.CurrentSection = kind;
  ResetSectionSettings(run);
  run.SettingsMode = true;
  if (kind == SectionKind::Html && !run.HtmlTableOpen) OpenHtmlOutput(run);
}

// True when |line| was a tag and has been handled.
bool HandleTag(RunState& run, const std::string& line) {
  if (line == "[EXCEL]") {
    EnterSection(run, SectionKind::Excel);
  } else if (line == "[WORD]") {
    EnterSection(run, SectionKind::Word);
  } else if (line == "[HTML]") {
    EnterSection(run, SectionKind::Html);
  } else if (line == "[DATA]") {
    StartBlock(run);
  } else {
    return false;
  }
  return true;
}

void WriteDataLine(RunState& run, const std::string& line) {
  switch (run.CurrentSection) {
    case SectionKind::Excel:
      run.ExcelRow += 1;
      WriteExcelRow(run, line, run.ExcelRow);
      break;
    case SectionKind::Word: WriteWordRow(run, line); break;
    case SectionKind::Html: WriteHtmlRow(run, line); break;
    case SectionKind::None: break;
  }
}

}  // namespace

void HandleLine(RunState& run, const std::string& line) {
  if (line.empty()) return;
  if (line[0] == '[' && HandleTag(run, line)) return;
  if (run.CurrentSection == SectionKind::None) {
    run.CurrentSection = SectionKind::Excel;  // data before any header opens a spreadsheet block
    StartBlock(run);
  }
  if (run.SettingsMode) {
    ApplySettingLine(run, line);
  } else {
    WriteDataLine(run, line);
  }
}

void FinishWriters(RunState& run) {
  if (run.ExcelStarted) FinishExcel(run);
  if (run.WordStarted) FinishWord(run);
  if (run.HtmlTableOpen) FinishHtml(run);
}

void ProcessInputFile(RunState& run, const std::string& path) {
  run.InputFile = run.os.OpenInput(path);
  LineReader reader(*run.InputFile);
  while (reader.Next(run.CurrentLine)) HandleLine(run, run.CurrentLine);
  FinishWriters(run);
}

}  // namespace tabelko
