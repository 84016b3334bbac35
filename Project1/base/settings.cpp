/*
 * Turns KEY=VALUE lines into the current section's settings, held in RunState. A reset lays down
 * the defaults, and setting lines applied afterwards overwrite them one at a time, so a reset that
 * came later would lose those lines. The default title is derived from the input path and the
 * input's codec, so both must be in place before a reset.
 */
#include "Project1/base/settings.h"

#include "Project1/base/run_state.h"
#include "common/paths.h"
#include "platform/ascii.h"

namespace tabelko {

std::string_view TrimText(std::string_view text) {
  // Without the cast, a signed char would make bytes from 0x80 up negative, and they would count
  // as blank.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

// The input file's name without folder and extension, converted from the
// file system's code page into the input's.
std::string TitleFromFileName(const RunState& run) {
  std::string title = DefaultTitle(run.InputPath, run.os.AnsiCodePage(), run.os.PathDelimiters());
  const TextCodec& input = run.input();
  // The same object means the same code page, so the title needs no trip through wide text.
  if (&input == static_cast<const TextCodec*>(&run.os)) return title;
  return input.FromWide(run.os.ToWide(title));
}

}  // namespace

void ResetSectionSettings(RunState& run) {
  TSysDat& s = run.SysDat;
  s.TITLE_SHOW = true;
  s.TITLE_NAME = TitleFromFileName(run);
  s.HEADER_TYPE = 1;
  s.HEADER_SHOW = true;
  s.HEADER_COLOR = 40;
  s.DATA_FIT = false;
  s.DATA_AUTO = true;
  s.DATA_SHOW = true;
}

void ApplySettingLine(RunState& run, std::string_view line) {
  // Only the first equals sign splits the line, so TITLE_NAME=a=b gives the title a=b.
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  std::string key = AsciiUpperCase(TrimText(line.substr(0, equals)));
  std::string_view value = TrimText(line.substr(equals + 1));
  // A flag is on for exactly "1"; "01" and "true" turn it off.
  bool flag = value == "1";
  TSysDat& s = run.SysDat;
  if (key == "TITLE_SHOW") {
    s.TITLE_SHOW = flag;
  } else if (key == "TITLE_NAME") {
    s.TITLE_NAME = value;
  } else if (key == "HEADER_TYPE") {
    s.HEADER_TYPE = IntegerTextOr(value, 1);
  } else if (key == "HEADER_SHOW") {
    s.HEADER_SHOW = flag;
  } else if (key == "HEADER_COLOR") {
    s.HEADER_COLOR = IntegerTextOr(value, 40);
  } else if (key == "DATA_FORMAT") {
    SplitFields(value, run.DataFormatList, run.cp());
  } else if (key == "DATA_FIT") {
    s.DATA_FIT = flag;
  } else if (key == "DATA_AUTO") {
    s.DATA_AUTO = flag;
  } else if (key == "DATA_TATE") {
    s.DATA_TATE = flag;
  } else if (key == "DATA_SHOW") {
    s.DATA_SHOW = flag;
  }
}

}  // namespace tabelko
