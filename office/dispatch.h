// What every built-in server object shares: member lookup by name without
// regard to case, argument conversion, and the failures a real server gives.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ascii.h"
#include "platform/automation.h"
#include "platform/error.h"
#include "platform/texts.h"

namespace tabelko::office {

/// The member names of one kind of server object, found by name without
/// regard to ASCII case in about one comparison.  Every call of the
/// automation convention names its member anew; ServerObject remembers what
/// each name the writers pass resolved to, so a name is looked up here once
/// per run.  A member's id is its index in the list.
class MemberTable {
 public:
  static constexpr size_t kMaxMembers = 16;

  /// |members| (at most kMaxMembers, distinct in any case) must outlive the table.
  constexpr explicit MemberTable(std::span<const std::string_view> members) {
    for (size_t m = 0; m < members.size() && m < kMaxMembers; ++m) {
      const Key key = KeyOf(members[m]);
      size_t slot = key.Slot();
      while (ids_[slot] >= 0) slot = (slot + 1) % kSlots;
      keys_[slot] = key;
      names_[slot] = members[m];
      ids_[slot] = static_cast<int8_t>(m);
    }
  }

  /// The id of |name|, or -1 when no member has it.
  constexpr int32_t Find(std::string_view name) const {
    const Key key = KeyOf(name);
    for (size_t slot = key.Slot(); ids_[slot] >= 0; slot = (slot + 1) % kSlots) {
      if (keys_[slot] == key && (name.size() <= kKeyBytes || SameIgnoringAsciiCase(name, names_[slot]))) {
        return ids_[slot];
      }
    }
    return -1;
  }

 private:
  // Twice the members at most, so a probe meets an empty slot soon.
  static constexpr size_t kSlots = 2 * kMaxMembers;
  static constexpr size_t kKeyBytes = 16;

  // A name's length and its first kKeyBytes bytes with ASCII letters in
  // lower case: names that are the same but for case have one key, and
  // keys of names no longer than kKeyBytes are the same only then.
  struct Key {
    uint64_t low = 0, high = 0;
    size_t length = 0;
    constexpr size_t Slot() const { return ((low ^ length) * 0x9E3779B97F4A7C15ull) >> 59; }
    constexpr bool operator==(const Key&) const = default;
  };
  static_assert(kSlots == 32, "Slot() gives five bits");

  static constexpr Key KeyOf(std::string_view name) {
    Key key;
    key.length = name.size();
    const size_t n = name.size() < kKeyBytes ? name.size() : kKeyBytes;
    if (std::is_constant_evaluated()) {
      for (size_t i = 0; i < n; ++i) {
        const uint64_t byte = static_cast<unsigned char>(AsciiLower(name[i]));
        const size_t shift = std::endian::native == std::endian::little ? i % 8 : 7 - i % 8;
        (i < 8 ? key.low : key.high) |= byte << (8 * shift);
      }
      return key;
    }
    if constexpr (std::endian::native == std::endian::little) {
      // Loads of fixed sizes that overlap where the name is not a multiple
      // of them: no call, and never a byte read past the name.
      const char* p = name.data();
      if (n >= 8) {
        key.low = Load<uint64_t>(p);
        if (n > 8) key.high = Load<uint64_t>(p + n - 8) >> (8 * (kKeyBytes - n));
      } else if (n >= 4) {
        key.low = Load<uint32_t>(p) | (uint64_t{Load<uint32_t>(p + n - 4)} << (8 * (n - 4)));
      } else {
        for (size_t i = 0; i < n; ++i) key.low |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
      }
    } else {
      unsigned char bytes[kKeyBytes] = {};
      std::memcpy(bytes, name.data(), n);
      std::memcpy(&key.low, bytes, 8);
      std::memcpy(&key.high, bytes + 8, 8);
    }
    key.low = FoldedWord(key.low);
    key.high = FoldedWord(key.high);
    return key;
  }

  template <class Word>
  static Word Load(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }

  // The eight bytes of |w| with the ASCII capitals among them made small:
  // the bytes from 'A' to 'Z' get 0x20 added, all at once.
  static constexpr uint64_t FoldedWord(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t low7 = w & (kOnes * 0x7F);
    const uint64_t from_a = low7 + kOnes * (0x80 - 'A');
    const uint64_t past_z = low7 + kOnes * (0x80 - 'Z' - 1);
    const uint64_t capitals = from_a & ~past_z & ~w & (kOnes * 0x80);
    return w | (capitals >> 2);
  }

  Key keys_[kSlots] = {};
  std::string_view names_[kSlots] = {};
  int8_t ids_[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

/// A server object whose members are named by a fixed list; a member's id is
/// its index in that list.  Names of named arguments belong to the list too.
class ServerObject : public AutoObject {
 public:
  bool GetIdsOfNames(std::span<const std::string_view> names, std::span<int32_t> ids) override;

 protected:
  /// |members| outlives the object (each kind of object has one table).
  explicit ServerObject(const MemberTable& members) : members_(members) {}

 private:
  const MemberTable& members_;
};

/// A call the real application would refuse, with its description.
AppError Refusal(std::string description);
/// A refusal described by the text |id| filled with |values|.
template <class... Values>
AppError Refusal(UserText id, const Values&... values) {
  return Refusal(FormatText(id, values...));
}
/// A member used in a way it does not support (not settable, not readable).
AppError NotSupported();
/// Throws the refusal of a call with too few or too many arguments.
[[noreturn]] void RefuseArgCount();
/// Refuses unless |args| holds between |min| and |max| positional values.
inline void ExpectArgCount(std::span<const WireArg> args, size_t min, size_t max) {
  if (args.size() < min || args.size() > max) RefuseArgCount();
}
/// Refuses a write on a member that can only be read or called, and a read
/// of one that can only be written.
inline void ExpectRead(InvokeKind kind) {
  if (kind == InvokeKind::Write) throw NotSupported();
}
inline void ExpectWrite(InvokeKind kind) {
  if (kind != InvokeKind::Write) throw NotSupported();
}

/// IntArg of an argument that is not a plain number.
int32_t ConvertedIntArg(const WireArg& arg);
/// The argument as an integer, converted as automation converts values.
inline int32_t IntArg(const WireArg& arg) {
  // Cells are addressed by number, by the million: those need no conversion.
  if (arg.kind == ArgKind::Int32 || arg.kind == ArgKind::Int16) return arg.number;
  if (arg.kind == ArgKind::Int32Ref) return *arg.number_ref;
  return ConvertedIntArg(arg);
}
/// The argument as a number (sizes may have halves).
double NumberArg(const WireArg& arg);
/// TextArg of an argument that is not a string.
std::u16string_view ConvertedTextArg(const WireArg& arg, std::u16string& scratch);
/// The argument as text: strings as they are, numbers in decimal (made in
/// |scratch|, which the result may point into).
inline std::u16string_view TextArg(const WireArg& arg, std::u16string& scratch) {
  if (arg.kind == ArgKind::String || arg.kind == ArgKind::StringRef) return arg.text;
  return ConvertedTextArg(arg, scratch);
}

/// Wraps a new server object as a call's result.
Variant ObjectResult(std::shared_ptr<AutoObject> object);

/// Allocates the objects that calls make by the million (two ranges for
/// every cell a writer fills) from blocks that earlier ones gave back,
/// instead of from the heap each time.  At most kKept blocks wait, per
/// thread and kind of object.
template <class T>
class Recycler {
 public:
  using value_type = T;
  static constexpr size_t kKept = 64;

  Recycler() = default;
  template <class U>
  explicit Recycler(const Recycler<U>&) {}

  T* allocate(size_t n) {
    std::vector<T*>& kept = Kept().blocks;
    if (n != 1 || kept.empty()) return std::allocator<T>().allocate(n);
    T* block = kept.back();
    kept.pop_back();
    return block;
  }
  void deallocate(T* block, size_t n) {
    std::vector<T*>& kept = Kept().blocks;
    if (n == 1 && kept.size() < kKept) {
      kept.push_back(block);
    } else {
      std::allocator<T>().deallocate(block, n);
    }
  }
  template <class U>
  bool operator==(const Recycler<U>&) const { return true; }

 private:
  struct Blocks {
    Blocks() { blocks.reserve(kKept); }
    ~Blocks() {
      for (T* block : blocks) std::allocator<T>().deallocate(block, 1);
    }
    std::vector<T*> blocks;
  };
  static Blocks& Kept() {
    static thread_local Blocks kept;
    return kept;
  }
};

/// A new server object of type |T| made from |args|, as a call's result.
template <class T, class... Args>
Variant NewObject(Args&&... args) {
  return ObjectResult(std::allocate_shared<T>(Recycler<T>(), std::forward<Args>(args)...));
}

}  // namespace tabelko::office
