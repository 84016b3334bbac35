// Reading the input file line by line and routing every line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Project1/base/run_state.h"

namespace tabelko {

/// The longest line taken, in bytes: far above any real line, and a bound
/// on the memory an input without line ends can take.
constexpr size_t kMaxLineBytes = size_t{256} << 20;

/// Cuts a file into lines: CR or CR LF ends a line, and so does LF alone
/// when |lone_lf_ends_line| (else it is an ordinary byte); the byte 0x1A
/// ends the input, and the end of the file ends the last line.
class LineReader {
 public:
  explicit LineReader(ReadableFile& file, size_t chunk = 1 << 16, size_t max_line = kMaxLineBytes,
                      bool lone_lf_ends_line = false);
  /// The next line, without its line end; false once the input is over.
  /// Throws AppError when the line grows past the longest taken.
  bool Next(std::string& line);

 private:
  bool Fill();
  void Append(std::string& line, const char* start, size_t length) const;
  size_t NextOf(unsigned char byte, size_t& cached) const;
  size_t NextStop() const;
  ReadableFile& file_;
  size_t max_line_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool lone_lf_ends_line_;
  bool done_ = false;
  bool skip_lf_ = false;
  /// Where the next CR, LF and end mark of the buffer lie (end_ for none):
  /// each is looked for once per line at most, and the end mark, which
  /// hardly ever comes, once per buffer.  kUnknown after a fill.
  static constexpr size_t kUnknown = SIZE_MAX;
  mutable size_t next_cr_ = kUnknown;
  mutable size_t next_lf_ = kUnknown;
  mutable size_t next_end_mark_ = kUnknown;
};

/// Opens |path| (as given on the command line), handles every line and
/// runs the finishing steps of the writers that were started.  Failures
/// propagate as AppError; the caller cleans up.
void ProcessInputFile(RunState& run, const std::string& path);

/// Handles one line as read (exposed for tests and fuzzing).
void HandleLine(RunState& run, const std::string& line);

/// The finishing steps, in the order Excel, Word, HTML.
void FinishWriters(RunState& run);

}  // namespace tabelko
