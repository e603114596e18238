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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace host {

using MemberId = std::int32_t;

class MemberIds {
 public:
  // The id of a member found before, if any.
  std::optional<MemberId> Find(std::string_view name) {
    if (!seen_.empty()) {
      const std::size_t mask = seen_.size() - 1;
      for (std::size_t i = SeenSlot(name.data()) & mask; seen_[i].entry; i = (i + 1) & mask) {
        if (seen_[i].data == name.data() && seen_[i].entry->first == name) {
          return seen_[i].entry->second;
        }
      }
    }
    const auto found = ids_.find(name);
    if (found == ids_.end()) return std::nullopt;
    Remember(name.data(), *found);
    return found->second;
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
  static std::size_t SeenSlot(const char* data) {
    return static_cast<std::size_t>(
        (reinterpret_cast<std::uintptr_t>(data) * 0x9E3779B97F4A7C15u) >> 32);
  }
  void Remember(const char* data, const Ids::value_type& entry) {
    if (seen_count_ >= kMostSeen) return;
    if (2 * (seen_count_ + 1) > seen_.size()) {
      std::vector<Seen> old(std::max<std::size_t>(32, 2 * seen_.size()));
      old.swap(seen_);
      seen_count_ = 0;
      for (const Seen& s : old)
        if (s.entry) Place(s);
    }
    Place({data, &entry});
  }
  void Place(const Seen& s) {
    const std::size_t mask = seen_.size() - 1;
    std::size_t i = SeenSlot(s.data) & mask;
    while (seen_[i].entry) i = (i + 1) & mask;
    seen_[i] = s;
    ++seen_count_;
  }

  Ids ids_;
  std::vector<Seen> seen_;
  std::size_t seen_count_ = 0;
};

using SharedMemberIds = std::shared_ptr<MemberIds>;

}  // namespace host
