// MemberIds: the ids of members by name, as one object or one type of
// object fixes them. A table is shared by every reference that names the
// same object, and, where the host declares the object's type, by every
// object of that type (see Dispatch::SharedIds), so that a member is looked
// up once for all of them instead of once per reference.
//
// A member is found by where its name lies in memory before its name is
// hashed: the plug-in names its members by constant texts, so a name is
// mostly found again by its address alone, with one comparison of the text
// to be sure. A table is used by one thread at a time, the thread that
// makes the plug-in's calls: it takes no lock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace host {

using MemberId = std::int32_t;

class MemberIds {
 public:
  MemberIds() = default;
  // The table by address points into its own slots: not copied or moved.
  MemberIds(const MemberIds&) = delete;
  MemberIds& operator=(const MemberIds&) = delete;

  // The id of a member found before, if any: by where its name lies, then,
  // for a name not seen there before, by the name itself.
  std::optional<MemberId> Find(std::string_view name) {
    if (const MemberId* id = SeenAt(name)) return *id;
    return FindByName(name);
  }

  // The id of a name found before at this very place, if any: the quick way
  // of a call line's constant name, with no call.
  const MemberId* SeenAt(std::string_view name) const {
    for (std::size_t i = SeenSlot(name.data()) & mask_;
         const Ids::value_type* entry = seen_[i].entry; i = (i + 1) & mask_) {
      if (seen_[i].data == name.data() && SameText(entry->first, name)) return &entry->second;
    }
    return nullptr;
  }

  // Keeps the id that a look-up has found. Names not found are not kept:
  // they are asked for again each time.
  void Add(std::string_view name, MemberId id) { ids_.emplace(std::string(name), id); }

  std::size_t size() const { return ids_.size(); }

 private:
  // Looked up by a string_view of the member's name without a copy.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>()(name);
    }
  };
  using Ids = std::unordered_map<std::string, MemberId, NameHash, std::equal_to<>>;

  // Where a name was seen and its entry (entries of an unordered_map stay
  // where they are as it grows): an open table by address, at most half
  // full. Names passed from changing places (texts built at run time) are
  // remembered up to a bound; past it they are found by their hash alone.
  struct Seen {
    const char* data = nullptr;
    const Ids::value_type* entry = nullptr;
  };
  static constexpr std::size_t kMostSeen = 256;
  // Compares a text of 4 to 16 bytes as two words that may overlap, with
  // no call: nearly every member name has such a length.
  static bool SameText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n >= 8 && n <= 16) {
      return Word<std::uint64_t>(a.data()) == Word<std::uint64_t>(b.data()) &&
             Word<std::uint64_t>(a.data() + n - 8) == Word<std::uint64_t>(b.data() + n - 8);
    }
    if (n >= 4 && n < 8) {
      return Word<std::uint32_t>(a.data()) == Word<std::uint32_t>(b.data()) &&
             Word<std::uint32_t>(a.data() + n - 4) == Word<std::uint32_t>(b.data() + n - 4);
    }
    return a == b;
  }
  template <class W>
  static W Word(const char* p) {
    W word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  std::optional<MemberId> FindByName(std::string_view name);
  static std::size_t SeenSlot(const char* data) {
    return static_cast<std::size_t>(
        (reinterpret_cast<std::uintptr_t>(data) * 0x9E3779B97F4A7C15u) >> 32);
  }
  void Remember(const char* data, const Ids::value_type& entry);
  void Place(const Seen& s);

  Ids ids_;
  // The open table: one empty slot of its own until a name is remembered,
  // so that a probe needs no test for a table not made yet.
  static const Seen kNoneSeen[1];
  std::unique_ptr<Seen[]> seen_slots_;
  const Seen* seen_ = kNoneSeen;
  std::size_t mask_ = 0;  // slots - 1
  std::size_t seen_count_ = 0;
};

using SharedMemberIds = std::shared_ptr<MemberIds>;

}  // namespace host
