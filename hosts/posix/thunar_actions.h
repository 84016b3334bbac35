// Thunar's custom actions (~/.config/Thunar/uca.xml) as far as Tabelko's own
// action goes: where it lies in the user's file, and the file with it taken
// out or put in.  Everything else of the file is kept byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tabelko {

/// The unique-id that marks Tabelko's own action.
inline constexpr std::string_view kThunarActionId = "tabelko";

/// Where things lie in a uca.xml, by byte offset.
struct UcaLayout {
  struct OwnAction {
    size_t begin = 0;     ///< the '<' of <action>
    size_t end = 0;       ///< just past </action>
    std::string command;  ///< its <command>, as Thunar reads it
  };
  std::vector<OwnAction> own;  ///< the actions whose unique-id is Tabelko's, in order
  size_t root_close = 0;       ///< the '<' of </actions>, or of <actions/>
  size_t root_close_end = 0;   ///< just past it
  bool root_empty = false;     ///< written <actions/>
};

/// Where a file that is not a well-formed list of actions stops making sense
/// (1-based).
struct UcaUnreadable {
  unsigned long line = 0;
  unsigned long column = 0;
};

/// Reads |xml| (UTF-8, whatever it declares): its layout, or where it is
/// not well-formed XML or its root is not <actions>.
std::variant<UcaLayout, UcaUnreadable> ReadUcaLayout(std::string_view xml);

/// |xml| without Tabelko's own actions; each goes with the blanks before it
/// and the line end after it when it stands on lines of its own.
std::string UcaWithoutOwnActions(std::string_view xml, const UcaLayout& layout);

/// |xml| with Tabelko's own actions replaced by one that starts |program|,
/// placed last, before </actions>.
std::string UcaWithOwnAction(std::string_view xml, const UcaLayout& layout, const std::string& program);

/// A file holding no action but the root, for a user without one.
std::string EmptyUcaFile();

/// The <action> element that starts |program| on the chosen file, as Thunar
/// itself writes one, with a line end after it.
std::string ThunarActionText(const std::string& program);

/// The shell command that runs |program| on the chosen file (%f).
std::string ThunarCommandFor(const std::string& program);

/// The first word of a shell |command|, its quotes undone and "%%" read as
/// "%": the program it starts.  Empty when there is none.
std::string ProgramOfCommand(std::string_view command);

}  // namespace tabelko
