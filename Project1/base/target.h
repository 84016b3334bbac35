// An output target: a section's tag and the steps of its writer.
#pragma once

#include <cstddef>
#include <string_view>

namespace tabelko {

struct RunState;

/// A writer's steps over a run.  Each reads the settings as they are when
/// it runs and touches only its writer's own members of RunState.  A step
/// the writer does not need is null.
struct TargetWriter {
  /// At the section's tag, before the section's settings are read.
  void (*enter)(RunState& run) = nullptr;
  /// At each block start ([DATA]).
  void (*begin_block)(RunState& run) = nullptr;
  /// At each data line of a block; returns the line's number of fields.
  size_t (*write_line)(RunState& run, std::string_view line) = nullptr;
  /// Once after the last line, whether or not the target was used: the
  /// writer finishes what it started, if anything.
  void (*finish)(RunState& run) = nullptr;
  /// After every target's finishing step of a run that did not fail: keeps
  /// what the writer began but never finished.
  void (*keep)(RunState& run) = nullptr;
  /// When the run ends on the general error path: drops what the writer
  /// began, so that nothing half-written takes a name.
  void (*abandon)(RunState& run) = nullptr;
  /// Last of all, however the run ended: lets go of the writer's handles.
  /// Writes nothing.
  void (*release)(RunState& run) = nullptr;
};

/// One row of the driver's table of targets.
struct Target {
  std::string_view tag;  ///< the section's tag line, such as "[EXCEL]"
  const TargetWriter* writer = nullptr;
  /// Data before any section opens a block of this target (one row has it).
  bool takes_untagged_data = false;
};

}  // namespace tabelko
