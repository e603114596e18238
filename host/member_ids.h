// MemberIds: the ids of members by name, as one object or one type of
// object fixes them. A table is shared by every reference that names the
// same object, and, where the host declares the object's type, by every
// object of that type (see Dispatch::SharedIds), so that a member is looked
// up once for all of them instead of once per reference.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace host {

using MemberId = std::int32_t;

class MemberIds {
 public:
  // The id of a member found before, if any.
  std::optional<MemberId> Find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const auto found = ids_.find(name);
    if (found == ids_.end()) return std::nullopt;
    return found->second;
  }

  // Keeps the id that a look-up has found. Names not found are not kept:
  // they are asked for again each time.
  void Add(std::string_view name, MemberId id) {
    std::lock_guard lock(mutex_);
    ids_.emplace(std::string(name), id);
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return ids_.size();
  }

 private:
  // Looked up by a string_view of the member's name without a copy.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>()(name);
    }
  };

  mutable std::mutex mutex_;
  std::unordered_map<std::string, MemberId, NameHash, std::equal_to<>> ids_;
};

using SharedMemberIds = std::shared_ptr<MemberIds>;

}  // namespace host
