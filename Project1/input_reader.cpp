#include "Project1/input_reader.h"

#include <algorithm>
#include <cstring>

#include "Project1/base/input_encoding.h"
#include "platform/error.h"
#include "platform/texts.h"
#include "writers/writers.h"

namespace tabelko {

namespace {

constexpr size_t kReadChunk = 1 << 16;

}  // namespace

LineReader::LineReader(ReadableFile& file, size_t chunk, size_t max_line, bool lone_lf_ends_line)
    : file_(file), max_line_(max_line), buffer_(chunk), lone_lf_ends_line_(lone_lf_ends_line) {}

void LineReader::Append(std::string& line, const char* start, size_t length) const {
  if (line.size() + length > max_line_) throw AppError(ErrorKind::InOut, TextFor(UserText::LineTooLong));
  line.append(start, length);
}

bool LineReader::Fill() {
  pos_ = 0;
  end_ = file_.Read(buffer_.data(), buffer_.size());
  next_cr_ = next_lf_ = next_end_mark_ = kUnknown;
  return end_ > 0;
}

size_t LineReader::NextOf(unsigned char byte, size_t& cached) const {
  if (cached == kUnknown || cached < pos_) {
    const char* found = static_cast<const char*>(std::memchr(buffer_.data() + pos_, byte, end_ - pos_));
    cached = found ? static_cast<size_t>(found - buffer_.data()) : end_;
  }
  return cached;
}

// The next byte at or after pos_ that ends a line or the input; end_ when
// the buffer holds none.
size_t LineReader::NextStop() const {
  size_t stop = std::min(NextOf('\r', next_cr_), NextOf(kInputEnd, next_end_mark_));
  return lone_lf_ends_line_ ? std::min(stop, NextOf('\n', next_lf_)) : stop;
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
    size_t stop = NextStop();
    Append(line, buffer_.data() + pos_, stop - pos_);
    pos_ = stop;
    if (stop == end_) {
      started = true;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(buffer_[pos_++]);
    if (c == kInputEnd) {
      done_ = true;
    } else {
      // After a CR, an LF belongs to the same line end.
      skip_lf_ = c == '\r';
    }
    return true;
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
  KeepHtmlWithoutTable(run);
}

void ProcessInputFile(RunState& run, const std::string& path) {
  run.InputFile = run.os.OpenInput(path);
  InputEncoding encoding =
      DetectInputEncoding(*run.InputFile, {.max_line = kMaxLineBytes, .lone_lf_ends_line = run.os.LoneLineFeedEndsLine()});
  run.InputCodec = &InputCodecFor(run.os, encoding);
  run.InputHasBom = encoding.bom;
  // The default title is converted into the input's code page.
  ResetSectionSettings(run);
  LineReader reader(*run.InputFile, kReadChunk, kMaxLineBytes, run.os.LoneLineFeedEndsLine());
  while (reader.Next(run.CurrentLine)) HandleLine(run, run.CurrentLine);
  FinishWriters(run);
}

}  // namespace tabelko
