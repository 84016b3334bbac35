// Naming and placing the saved documents: beside the input, after its name,
// never over an existing file, and never half-written under the final name.
#pragma once

#include <string>
#include <string_view>

namespace tabelko::office {

/// Where the documents of a run go.  Paths are bytes; '/' delimits.
struct OutputName {
  std::string folder;  ///< "." when the input path has no folder
  std::string base;    ///< the input's file name less its extension
};

/// The folder and base name for |input_path|; "Tabelko" in the current
/// folder when no input is known.
OutputName OutputNameFor(const std::string& input_path);

/// "base.ext" for |n| 1, else "base (n).ext", inside the folder.
std::string CandidatePath(const OutputName& name, std::string_view ext, int n);

/// A new empty hidden file in |folder|; empty and |error| set on failure.
std::string CreateTempFile(const std::string& folder, std::string& error);

/// Gives the finished |temp| the first free candidate name without replacing
/// any file.  Returns the final path; on failure returns empty, sets |error|
/// and removes |temp|.
std::string Publish(const std::string& temp, const OutputName& name, std::string_view ext,
                    std::string& error);

/// The system's text for errno |err|.
std::string ErrnoText(int err);

}  // namespace tabelko::office
