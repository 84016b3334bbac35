#include "Project1/input_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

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

namespace {

// The output targets, in the order of their finishing steps: a section's
// tag, and what its writer does when the section starts, at each block, at
// each data line and after the last line.  Adding a target is adding a row
// (docs/ARCHITECTURE.md, "How to add an output target").
struct Target {
  SectionKind kind;
  std::string_view tag;
  void (*enter)(RunState& run);
  void (*begin_block)(RunState& run);
  void (*write_line)(RunState& run, const std::string& line);
  bool RunState::*started;  ///< whether the finishing step runs
  void (*finish)(RunState& run);
};

const Target kTargets[] = {
    {SectionKind::Excel, "[EXCEL]", [](RunState&) {},
     [](RunState& run) {
       run.ExcelRow += 2;  // a blank row, then the title's
       BeginExcelBlock(run, run.ExcelRow);
     },
     [](RunState& run, const std::string& line) { WriteExcelRow(run, line, ++run.ExcelRow); },
     &RunState::ExcelStarted, [](RunState& run) { FinishExcel(run); }},
    {SectionKind::Word, "[WORD]", [](RunState&) {}, [](RunState& run) { BeginWordBlock(run); },
     [](RunState& run, const std::string& line) { WriteWordRow(run, line); }, &RunState::WordStarted,
     [](RunState& run) { FinishWord(run); }},
    // The page is named at the section's tag, before its settings are read.
    {SectionKind::Html, "[HTML]",
     [](RunState& run) {
       if (!run.HtmlTableOpen) OpenHtmlOutput(run);
     },
     [](RunState& run) { BeginHtmlBlock(run); },
     [](RunState& run, const std::string& line) { WriteHtmlRow(run, line); }, &RunState::HtmlTableOpen,
     [](RunState& run) { FinishHtml(run); }},
};

// The current section's target; null before the first section.
const Target* CurrentTarget(const RunState& run) {
  for (const Target& target : kTargets) {
    if (target.kind == run.CurrentSection) return &target;
  }
  return nullptr;
}

// The first section's settings are complete once its first block starts or
// the next section begins.
void TellFirstSection(RunState& run) {
  if (run.FirstSectionTold) return;
  run.FirstSectionTold = true;
  run.os.SetFirstSectionShown(run.SysDat.DATA_SHOW);
}

void StartBlock(RunState& run) {
  TellFirstSection(run);
  if (const Target* target = CurrentTarget(run)) target->begin_block(run);
  run.HeaderPending = true;
  run.SettingsMode = false;
}

void EnterSection(RunState& run, const Target& target) {
  if (run.CurrentSection != SectionKind::None) TellFirstSection(run);
  run.CurrentSection = target.kind;
  ResetSectionSettings(run);
  run.SettingsMode = true;
  target.enter(run);
}

// True when |line| was a tag and has been handled.
bool HandleTag(RunState& run, const std::string& line) {
  if (line == "[DATA]") {
    StartBlock(run);
    return true;
  }
  for (const Target& target : kTargets) {
    if (line == target.tag) {
      EnterSection(run, target);
      return true;
    }
  }
  return false;
}

void WriteDataLine(RunState& run, const std::string& line) {
  if (const Target* target = CurrentTarget(run)) target->write_line(run, line);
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
  for (const Target& target : kTargets) {
    if (run.*target.started) target.finish(run);
  }
  KeepHtmlWithoutTable(run);
}

void ProcessInputFile(RunState& run, const std::string& path) {
  run.InputFile = run.os.OpenInput(path);
  InputEncoding encoding =
      DetectInputEncoding(*run.InputFile, {.max_line = kMaxLineBytes, .lone_lf_ends_line = run.os.LoneLineFeedEndsLine()});
  run.InputCodec = &InputCodecFor(run.os, encoding);
  run.InputHasBom = encoding.bom;
  run.InputIsUtf8 = encoding.utf8;
  // The default title is converted into the input's code page.
  ResetSectionSettings(run);
  LineReader reader(*run.InputFile, kReadChunk, kMaxLineBytes, run.os.LoneLineFeedEndsLine());
  // A failure while a line is read or handled is about that line.
  for (run.LineNumber = 1; reader.Next(run.CurrentLine); ++run.LineNumber) HandleLine(run, run.CurrentLine);
  run.LineNumber = 0;
  FinishWriters(run);
}

}  // namespace tabelko
