// The large part of a finished file (the sheet, the document's body) read
// by a byte scanner instead of an XML parser: one pass, no tree, no text
// kept, so that reading it back costs a small part of writing it.
//
// It takes the XML the servers write and refuses what damage leaves: bytes
// that are not UTF-8 or that XML 1.0 forbids, a tag or reference that does
// not close, an end tag that closes no open element of its name, a part cut
// short or holding anything after its root element.  It is stricter than an
// XML parser where the servers never write a thing (comments, CDATA,
// processing instructions, a document type, names beyond ASCII, another XML
// declaration): such a part is refused too.  The tests and the fuzzers hold
// it to libxml2: a part the parser refuses, the scanner refuses.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/status.h"

namespace tabelko::office {

/// What the server wrote into one large part: how many elements of some
/// names, and the value of one attribute of the last element of one name.
struct PartExpectation {
  std::string_view part{};
  std::vector<std::pair<std::string_view, uint64_t>> counts{};
  std::string_view last_element{};  ///< empty when no last value is expected
  std::string_view last_attribute{};
  std::string last_value{};
};

class XmlScan {
 public:
  /// Why a part was refused.
  enum class Fault : uint8_t {
    kNone,
    kCut,        ///< it ends before its root element does
    kEncoding,   ///< bytes that are not UTF-8
    kCharacter,  ///< a character XML 1.0 forbids, written or referred to
    kMarkup,     ///< a tag, attribute or reference that is not well-formed
    kNesting,    ///< an end tag that does not close the open element
    kAfterEnd,   ///< something after the root element's end tag
    kUnusual,    ///< markup the servers never write (see above)
  };

  /// Reads the part |name|, compared with |expected| when that is not null.
  XmlScan(std::string_view name, const PartExpectation* expected);

  /// Reads the next piece of the part.
  void Feed(std::string_view piece);
  /// After the last piece: the part whole, or where it is not.
  Status Finish();
  /// After Finish: the part against what the server wrote.
  Status Compare() const;

  Fault fault() const { return fault_; }
  /// The elements counted, in the order of the expectation's counts.
  const std::vector<uint64_t>& counts() const { return counts_; }
  /// The expected attribute of the last expected element; empty when absent.
  std::string_view last_value() const { return {value_.data(), value_length_}; }

 private:
  enum class State : uint8_t {
    kDeclaration, kProlog, kTagOpen, kStartName, kAfterName, kInTag, kAttributeName, kBeforeEquals,
    kBeforeValue, kValue, kEmptyEnd, kEndName, kAfterEndName, kText, kReference, kAfterRoot,
  };
  static constexpr size_t kMaxDepth = 64;
  static constexpr size_t kMaxName = 64;
  static constexpr size_t kMaxAttributes = 16;

  /// A name's length and its first eight bytes: names no longer than that
  /// are the same exactly when their keys are.
  struct Key {
    uint64_t word = 0;
    size_t length = 0;
    bool operator==(const Key&) const = default;
    size_t Slot() const { return ((word ^ length) * 0x9E3779B97F4A7C15ull) >> 59; }
  };
  /// Of the |length| bytes at |name|, which has at least eight readable.
  static Key KeyOf(const char* name, size_t length);
  static Key KeyOf(std::string_view name);
  /// An element or attribute name the expectation is about.
  struct Wanted {
    Key key;
    std::string_view name;
    int counted = -1;  ///< its index in counts_, -1 when not counted
    bool last = false;  ///< the element whose last value is expected
  };
  /// True when the name at |name| with |key| is |wanted|'s.
  static bool Same(const char* name, Key key, const Wanted& wanted);
  /// A name no longer than a word already read whole and found sound, with
  /// what the expectation says of it as an element and as an attribute.
  struct Known {
    Key key;
    int counted = -1;
    bool last = false;
    bool last_attribute = false;
  };
  /// The known name of |key|, or null.
  const Known* FindKnown(Key key) const;
  /// Remembers the sound name of |key| (no longer than a word) as known.
  void Learn(Key key);
  /// The known name of |hint| when the bytes at |at| (sixteen readable)
  /// begin with it and |a|, |b| or |c| follows; else null.
  const Known* Hinted(uint8_t hint, const unsigned char* at, char a, char b, char c) const;
  /// |known| as a hint: its slot, counted from 1.
  uint8_t Hint(const Known* known) const;

  /// Scans [p, end) of the piece from the current state; stops at the end
  /// or at the first fault.
  void Scan(const unsigned char* p, const unsigned char* end);
  /// One byte of a character beyond ASCII; false (and refused) when it cannot be one.
  bool Utf8(unsigned char byte, const unsigned char* at);
  /// The wanted element of the name at |name| (eight readable) with |key|, or null.
  const Wanted* WantedOf(const char* name, Key key) const;
  /// Is the start tag's name |name| counted, is it the last one expected?
  void FindWanted(const char* name, Key key);
  /// The start tag ends: the element counted, and open unless |empty|.
  void StartElement(bool empty);
  /// The reference ends at |at|; false (and refused) when it names no character XML allows.
  bool EndReference(const unsigned char* at);
  void Capture(const unsigned char* from, const unsigned char* to);
  /// True when |p| is white space (a line end counted).
  bool Space(const unsigned char* p);
  /// The byte |back| bytes before |p|, in this piece or the last.
  unsigned char Before(const unsigned char* p, size_t back) const;
  void Refuse(Fault fault, const unsigned char* at);

  /// A run of markup between two texts, read the slow way once: its bytes,
  /// the open elements it closes and the ones it leaves open (as places
  /// in its bytes), the elements it counts.  The same bytes met again with
  /// the same elements open to close have the same effect, found sound.
  /// Some of its attribute values are holes: any plain bytes (printable
  /// ASCII, no quote, '<' or '&') stand in them with the same effect, so
  /// that runs holding a cell's reference or a row's number are met again.
  static constexpr size_t kMaxRun = 192;
  static constexpr size_t kMaxRunTags = 16;
  static constexpr size_t kMaxRunCounts = 8;
  static constexpr size_t kMaxHoles = 8;
  static constexpr size_t kRuns = 16;
  /// What a run does to the last value: nothing, empties it, or keeps the hole it names.
  static constexpr uint8_t kKeepsValue = 0xFF, kEmptiesValue = 0xFE;
  struct Run {
    std::array<unsigned char, kMaxRun + 16> bytes{};  ///< padded: sixteen readable anywhere
    size_t length = 0;
    uint8_t closes = 0, opens = 0;
    /// The values: where each begins in |bytes| (after its opening quote)
    /// and ends (at its closing quote).
    uint8_t holes = 0;
    std::array<uint8_t, kMaxHoles> hole_from{}, hole_to{};
    uint8_t value = kKeepsValue;
    /// The name of an element closed or left open: its first word (the
    /// rest of a longer one stands in the bytes at |at|) and its length.
    struct Name {
      uint64_t word = 0;
      uint8_t length = 0, at = 0;
    };
    /// The elements it closes, innermost first, and leaves open, outermost first.
    std::array<Name, kMaxRunTags> closed{}, opened{};
    bool long_names = false;  ///< some name closed is longer than a word
    /// The deepest a start tag stands, as open elements more than before the run.
    int deepest = 0;
    /// The elements counted: which of the counts, and how many.
    uint8_t adds = 0;
    std::array<uint8_t, kMaxRunCounts> added_to{};
    std::array<uint32_t, kMaxRunCounts> added{};
    uint64_t hits = 0;
    /// Which of the runs remembered it is, from 1, whatever its place.
    uint8_t tag = 0;
    /// The runs (a bit for each tag) after which, with only text between,
    /// this one closes what they left open: those of the names it checks
    /// are there already.
    uint32_t follows = 0;
    /// Of those, the runs after which it opens in their places the names
    /// that stand there already: it need not write them.
    uint32_t fits = 0;
    bool follows_itself = false;  ///< then it closes as many as it opens
    /// How many of the names it opens, outermost first, are those it
    /// closed in the same places: they stand there already.
    uint8_t restores = 0;
    /// The tag of the other run met right after it last; 0 for none.
    uint8_t other = 0;
  };
  /// The run [from, to), just read the slow way from the depth |depth|,
  /// remembered when its effect is plain (no line end or reference, not
  /// too long, not too many values).  |end|: the piece's end.
  void Remember(const unsigned char* from, const unsigned char* to, const unsigned char* end, size_t depth);
  /// Where |run| ends when it stands at |p| whole before |end|, its holes
  /// aside; else null.  The hole of the last value, when it keeps one, in
  /// matched_value_.
  const unsigned char* Match(const Run& run, const unsigned char* p, const unsigned char* end);
  const unsigned char* MatchHoles(const Run& run, const unsigned char* p, const unsigned char* end);
  /// Reads texts, each followed by the run that follows itself (again_)
  /// or by the other run met after it, while they come so: where they
  /// stop, in a text or at other markup.
  const unsigned char* Again(const unsigned char* p, const unsigned char* end);
  /// The counts and the last value of |run|, just matched.
  void Count(const Run& run);
  /// True when the value whose opening quote stands at |quote| in the
  /// bytes |b| of a sound tag (eight readable past its name) is of the
  /// last value's attribute.
  bool IsLastAttribute(const unsigned char* b, size_t quote) const;
  /// Reads the run at |p| at once when a remembered one stands there whole
  /// (before |end|) and may apply; where it ends, else null.
  const unsigned char* Replay(const unsigned char* p, const unsigned char* end);
  /// The same with the run at |at| in runs_.
  const unsigned char* ReplayRun(size_t at, const unsigned char* p, const unsigned char* end);
  /// The open elements as |run| right after |before| leaves them: true
  /// when they let it.
  bool After(const Run& before, Run& run);
  /// The open elements as |run| leaves them: true when they let it.  The
  /// first |known| names it closes are known to be open.
  bool Apply(const Run& run, size_t known);
  /// True when |run| right after |before| finds the names it closes and
  /// opens in place (see Run::follows).
  static bool Fits(const Run& before, const Run& run);
  /// True when |run| right after |before| closes the innermost elements
  /// |before| left open (as many as it closes, or all of them first),
  /// which it need not compare then.
  static bool Closes(const Run& before, const Run& run);
  /// The name |a_name| of |a| is |b_name| of |b|.
  static bool Same(const Run& a, const Run::Name& a_name, const Run& b, const Run::Name& b_name);
  /// The elements |run| leaves open, from the open element |depth| on: those
  /// it restores stand there already, the others are written.
  void Open(const Run& run, size_t depth);
  /// How many runs from this one to the next remembered.
  uint32_t RunWait();

  std::string name_;
  const PartExpectation* expected_;
  State state_ = State::kDeclaration;
  Fault fault_ = Fault::kNone;
  const unsigned char* piece_ = nullptr;  ///< the piece being read
  uint64_t offset_ = 0;  ///< of the piece's first byte in the part
  uint64_t line_ = 1, line_start_ = 0;
  uint64_t fault_line_ = 0, fault_column_ = 0;
  size_t declaration_at_ = 0;

  // The open elements' names, innermost last, and the length of the name being read.
  std::array<std::array<char, kMaxName>, kMaxDepth + 1> names_{};
  std::array<uint8_t, kMaxDepth + 1> name_lengths_{};
  size_t depth_ = 0;
  size_t name_length_ = 0;

  // The names of the attributes of the start tag being read.
  std::array<char, kMaxAttributes * kMaxName> attribute_names_{};
  std::array<Key, kMaxAttributes> attribute_keys_{};
  size_t attributes_ = 0;
  unsigned char quote_ = 0;

  // The reference being read, and the state it returns to.
  State after_reference_ = State::kText;
  std::array<char, 12> reference_{};
  size_t reference_length_ = 0;

  // The character beyond ASCII being read: bytes still to come, the range of the next.
  uint8_t utf8_need_ = 0;
  unsigned char utf8_low_ = 0x80, utf8_high_ = 0xBF;
  bool utf8_ef_ = false;  ///< led by EF
  bool utf8_bf_ = false;  ///< EF BF so far: U+FFFE or U+FFFF may follow
  unsigned char last_[2] = {0, 0};  ///< the last bytes of the piece before

  std::vector<Wanted> wanted_;  ///< the elements the expectation is about
  /// The same by their keys' slots; empty slots have a key of length 0.
  static constexpr size_t kSlots = 32;
  std::array<Wanted, kSlots> slots_{};
  uint32_t home_slots_ = 0;  ///< the slots some wanted name's key falls in first
  /// The names read so far, by their keys' slots (within a tag, the names
  /// met before skip the byte by byte reading); some slots always empty.
  std::array<Known, kSlots> known_{};
  size_t known_count_ = 0;
  /// Hints: the known name last opened at each depth, and last read in
  /// each place among a tag's attributes; 0 for none.
  std::array<uint8_t, kMaxDepth + 1> opened_{};
  std::array<uint8_t, kMaxAttributes> attribute_hints_{};
  Wanted last_attribute_;
  std::vector<uint64_t> counts_;
  int counted_ = -1;  ///< the index in counts_ of the element being read, or -1
  bool is_last_ = false;  ///< the element being read is of the expected last name
  bool capturing_ = false;  ///< the value being read is the expected last value
  bool capture_cr_ = false;  ///< its last byte was a CR
  /// The last value, its line ends blanks as a parser gives them; at most
  /// as long as the buffer, which no cell reference comes near.
  std::array<char, 256> value_{};
  size_t value_length_ = 0;
  /// The last value when it is whole in the piece being read, as it stands
  /// there: copied once the piece is read.
  const unsigned char* kept_ = nullptr;
  size_t kept_length_ = 0;

  std::array<Run, kRuns> runs_{};
  size_t run_count_ = 0;
  /// Where the run being read the slow way began in this piece, and at which depth.
  const unsigned char* run_from_ = nullptr;
  size_t run_depth_ = 0;
  /// Runs read the slow way are remembered while they pay: each try costs
  /// a credit, each run met again earns one; without credit, the runs are
  /// tried ever more seldom, down to one in 4096, until one is met again.
  int run_credit_ = 64;
  uint32_t run_backoff_ = 64;
  uint32_t run_wait_ = 1;  ///< runs until the next is tried
  /// The place in runs_ of each tag.
  std::array<uint8_t, kRuns + 1> run_at_{};
  uint8_t last_run_ = 0;  ///< the tag of the run applied last, with only text since; 0 for none
  /// The tags of the runs replayed last (one met again at once, right after
  /// itself, not again), five bits each, the last lowest (0: markup read
  /// the slow way); and by them, the last two runs that came next, tried
  /// first, the later first: a row's cells repeat the row before.
  uint32_t history_ = 0;
  std::array<std::array<uint8_t, 2>, 256> next_{};
  /// That run when it follows itself: met again next, it only counts.
  Run* again_ = nullptr;
  /// The last value's hole in the run matched last.
  const unsigned char* matched_value_ = nullptr;
  size_t matched_value_length_ = 0;
};

}  // namespace tabelko::office
