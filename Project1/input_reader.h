// Reading the input file line by line and routing every line.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "Project1/base/run_state.h"

namespace tabelko {

/// The longest line taken, in bytes: far above any real line, and a bound
/// on the memory an input without line ends can take.
constexpr size_t kMaxLineBytes = size_t{256} << 20;

/// Cuts a file into lines: CR or CR LF ends a line, and so does LF alone
/// when |lone_lf_ends_line| (else it is an ordinary byte); the byte 0x1A
/// ends the input, and the end of the file ends the last line.  Each line is
/// a view into the reader's buffer, which holds a chunk of the file and
/// grows with a longer line, up to the longest line taken and a chunk.
class LineReader {
 public:
  explicit LineReader(ReadableFile& file, size_t chunk = 1 << 16, size_t max_line = kMaxLineBytes,
                      bool lone_lf_ends_line = false);
  /// The next line, without its line end, valid until the next call; false
  /// once the input is over.  Throws AppError when the line grows past the
  /// longest taken, std::bad_alloc when its memory runs out first.
  bool Next(std::string_view& line);

 private:
  /// Frees the buffer whatever its size.
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  bool Fill();
  void Grow();
  size_t FindStop() const;

  ReadableFile& file_;
  size_t chunk_;
  size_t max_line_;
  bool lone_lf_ends_line_;
  std::unique_ptr<char, Free> buffer_;
  size_t capacity_ = 0;  ///< bytes of file the buffer takes, before its spare room
  size_t start_ = 0;     ///< where the line being cut starts
  size_t scan_ = 0;      ///< where the search for its end goes on
  size_t end_ = 0;       ///< the end of the bytes read
  bool file_over_ = false;
  bool done_ = false;
  bool skip_lf_ = false;  ///< a CR ended the buffer: an LF that follows belongs to it
};
/// Opens |path| (as given on the command line), handles every line and
/// runs the finishing steps of the writers that were started.  Failures
/// propagate as AppError; the caller cleans up.
void ProcessInputFile(RunState& run, const std::string& path);

/// Handles one line as read (exposed for tests and fuzzing).
void HandleLine(RunState& run, std::string_view line);

/// The program's own table of targets (kTargets, input_reader.cpp), in the
/// order of their finishing steps: Excel, Word, HTML.  A run routes its
/// sections through RunState::Targets when it holds a table, else this one.
std::span<const Target> OutputTargets();

/// Every target's finishing step, in the table's order, then every keep step.
void FinishWriters(RunState& run);

/// Every target's abandon step, when the run ends on the general error path.
void AbandonWriters(RunState& run);

/// Every target's release step, from the table's last row to its first;
/// releasing writes nothing.
void ReleaseWriters(RunState& run);

}  // namespace tabelko
