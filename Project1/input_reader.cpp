#include "Project1/input_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Project1/base/input_encoding.h"
#include "platform/error.h"
#include "platform/texts.h"
#include "writers/writers.h"

namespace tabelko {

namespace {

constexpr size_t kReadChunk = 1 << 18;

/// Bytes after the data that the search for a line's end may read: the end
/// mark put there, and the rest of a vector block.
constexpr size_t kSpare = 64;

using Block = unsigned char __attribute__((vector_size(16)));

/// The first byte from |p| on that ends a line or the input: CR, 0x1A, and
/// LF when |kLf|.  An end mark after the data stops the search, so it needs
/// no bound; the block holding it must be readable.
template <bool kLf>
const char* FindLineStop(const char* p) {
#if defined(__SSE2__)
  // One mask of the block's stops, tested at once.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i input_end = _mm_set1_epi8(static_cast<char>(kInputEnd));
  for (;; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, input_end));
    if constexpr (kLf) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, lf));
    if (const int stops = _mm_movemask_epi8(hits)) return p + std::countr_zero(static_cast<unsigned>(stops));
  }
#else
  for (;; p += sizeof(Block)) {
    Block v;
    std::memcpy(&v, p, sizeof v);
    auto hits = (v == '\r') | (v == kInputEnd);
    if constexpr (kLf) hits |= v == '\n';
    uint64_t half[2];
    std::memcpy(half, &hits, sizeof half);
    if (half[0]) return p + std::countr_zero(half[0]) / 8;
    if (half[1]) return p + 8 + std::countr_zero(half[1]) / 8;
  }
#endif
}

}  // namespace

LineReader::LineReader(ReadableFile& file, size_t chunk, size_t max_line, bool lone_lf_ends_line)
    : file_(file), chunk_(std::max<size_t>(chunk, 1)), max_line_(max_line), lone_lf_ends_line_(lone_lf_ends_line) {}

size_t LineReader::FindStop() const {
  const char* data = buffer_.get();
  const char* stop = lone_lf_ends_line_ ? FindLineStop<true>(data + scan_) : FindLineStop<false>(data + scan_);
  return static_cast<size_t>(stop - data);
}

// A line longer than half a chunk needs more room: a quarter more, up to the
// longest line and a chunk, so that the buffer stays within about 1.25 times
// the longest line.  The allocator remaps large blocks instead of copying
// them, so growing never holds the line twice.
void LineReader::Grow() {
  size_t capacity = std::min(std::max(capacity_ + capacity_ / 4, end_ + chunk_), max_line_ + chunk_);
  char* grown = static_cast<char*>(std::realloc(buffer_.get(), capacity + kSpare));
  if (!grown) throw std::bad_alloc();
  buffer_.release();
  buffer_.reset(grown);
  capacity_ = capacity;
}

// Moves the line begun to the front of the buffer and reads after it; false
// at the end of the file.
bool LineReader::Fill() {
  if (file_over_) return false;
  if (start_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + start_, end_ - start_);
    end_ -= start_;
    scan_ -= start_;
    start_ = 0;
  }
  if (capacity_ - end_ < chunk_ / 2 + 1) Grow();
  size_t n = file_.Read(buffer_.get() + end_, std::min(capacity_ - end_, chunk_));
  if (n == 0) {
    file_over_ = true;
    return false;
  }
  end_ += n;
  // The end mark stops the search; the bytes after it are defined for tools
  // that check what a vector compare reads.
  std::memset(buffer_.get() + end_, kInputEnd, kSpare);
  return true;
}

bool LineReader::Next(std::string_view& line) {
  while (!done_) {
    char* data = buffer_.get();
    if (skip_lf_ && start_ < end_) {
      skip_lf_ = false;
      if (data[start_] == '\n') scan_ = ++start_;
    }
    size_t stop = data ? FindStop() : end_;
    if (stop - start_ > max_line_) throw AppError(ErrorKind::InOut, TextFor(UserText::LineTooLong));
    if (stop < end_) {
      line = std::string_view(data + start_, stop - start_);
      scan_ = start_ = stop + 1;
      if (data[stop] == static_cast<char>(kInputEnd)) {
        done_ = true;
      } else if (data[stop] == '\r') {
        // After a CR, an LF belongs to the same line end.
        if (start_ == end_) {
          skip_lf_ = true;
        } else if (data[start_] == '\n') {
          scan_ = ++start_;
        }
      }
      return true;
    }
    scan_ = end_;
    if (!Fill()) {
      done_ = true;
      if (end_ == start_) return false;
      line = std::string_view(buffer_.get() + start_, end_ - start_);
      return true;
    }
  }
  return false;
}

namespace {

// The program's output targets, in the order of their finishing steps: a
// section's tag and its writer's steps.  Adding a target is adding a row
// (docs/ARCHITECTURE.md, "How to add an output target").
const Target kTargets[] = {
    {.tag = "[EXCEL]", .writer = &kExcelWriter, .takes_untagged_data = true},
    {.tag = "[WORD]", .writer = &kWordWriter},
    {.tag = "[HTML]", .writer = &kHtmlWriter},
};

std::span<const Target> TargetsOf(const RunState& run) { return run.Targets.empty() ? OutputTargets() : run.Targets; }

// Runs |step| of the writer of every row that has it; |reversed| from the last row.
template <typename Step>
void ForEachStep(RunState& run, Step TargetWriter::*step, bool reversed = false) {
  std::span<const Target> targets = TargetsOf(run);
  for (size_t i = 0; i < targets.size(); ++i) {
    const TargetWriter& writer = *targets[reversed ? targets.size() - 1 - i : i].writer;
    if (writer.*step) (writer.*step)(run);
  }
}

// The first section's settings are complete once its first block starts or
// the next section begins.
void TellFirstSection(RunState& run) {
  if (run.FirstSectionTold) return;
  run.FirstSectionTold = true;
  run.os.SetFirstSectionShown(run.SysDat.DATA_SHOW);
}

// A block is over: the platform hears of its lines with more fields than
// its header line, which in comma-separated text usually hold a blank.
void EndBlock(RunState& run) {
  if (run.WiderLines > 0) {
    run.os.NoteMoreFieldsThanHeader(run.InputPath, {.first_line = run.FirstWiderLine,
                                                    .lines = run.WiderLines,
                                                    .header_fields = static_cast<size_t>(run.HeaderFields)});
  }
  run.HeaderFields = -1;
  run.FirstWiderLine = 0;
  run.WiderLines = 0;
}

void StartBlock(RunState& run) {
  EndBlock(run);
  TellFirstSection(run);
  if (run.CurrentSection && run.CurrentSection->writer->begin_block) run.CurrentSection->writer->begin_block(run);
  run.HeaderPending = true;
  run.SettingsMode = false;
}

void EnterSection(RunState& run, const Target& target) {
  EndBlock(run);
  if (run.CurrentSection) TellFirstSection(run);
  run.CurrentSection = &target;
  ResetSectionSettings(run);
  run.SettingsMode = true;
  if (target.writer->enter) target.writer->enter(run);
}

// The row that data before any section goes to; null when none takes it.
const Target* UntaggedDataTarget(const RunState& run) {
  for (const Target& target : TargetsOf(run)) {
    if (target.takes_untagged_data) return &target;
  }
  return nullptr;
}

// True when |line| was a tag and has been handled.
bool HandleTag(RunState& run, std::string_view line) {
  if (line == "[DATA]") {
    StartBlock(run);
    return true;
  }
  for (const Target& target : TargetsOf(run)) {
    if (line == target.tag) {
      EnterSection(run, target);
      return true;
    }
  }
  return false;
}

// The block's first data line is its header line; the writers count the
// fields as they write them.
void WriteDataLine(RunState& run, std::string_view line) {
  const TargetWriter* writer = run.CurrentSection ? run.CurrentSection->writer : nullptr;
  if (!writer || !writer->write_line) return;
  const auto fields = static_cast<int64_t>(writer->write_line(run, line));
  if (run.HeaderFields < 0) {
    run.HeaderFields = fields;
  } else if (fields > run.HeaderFields && run.WiderLines++ == 0) {
    run.FirstWiderLine = run.LineNumber;
  }
}

}  // namespace

void HandleLine(RunState& run, std::string_view line) {
  if (line.empty()) return;
  if (line[0] == '[' && HandleTag(run, line)) return;
  if (!run.CurrentSection) {
    run.CurrentSection = UntaggedDataTarget(run);
    if (!run.CurrentSection) return;
    StartBlock(run);
  }
  if (run.SettingsMode) {
    ApplySettingLine(run, line);
  } else {
    WriteDataLine(run, line);
  }
}

std::span<const Target> OutputTargets() { return kTargets; }

void FinishWriters(RunState& run) {
  EndBlock(run);
  ForEachStep(run, &TargetWriter::finish);
  ForEachStep(run, &TargetWriter::keep);
}

void AbandonWriters(RunState& run) {
  std::span<const Target> targets = TargetsOf(run);
  for (const Target& target : targets) {
    if (!target.writer->abandon) continue;
    try {
      target.writer->abandon(run);
    } catch (const std::bad_alloc&) {
      // What the writer began is dropped before it speaks; only its message is lost.
    }
  }
}

void ReleaseWriters(RunState& run) { ForEachStep(run, &TargetWriter::release, true); }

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
  run.CurrentLine = {};  // it pointed into the reader's buffer
  FinishWriters(run);
}

}  // namespace tabelko
