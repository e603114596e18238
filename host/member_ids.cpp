#include "host/member_ids.h"

namespace host {

std::optional<MemberId> MemberIds::FindByName(std::string_view name) {
  const auto found = ids_.find(name);
  if (found == ids_.end()) return std::nullopt;
  Remember(name.data(), *found);
  return found->second;
}

void MemberIds::Remember(const char* data, const Ids::value_type& entry) {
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

void MemberIds::Place(const Seen& s) {
  const std::size_t mask = seen_.size() - 1;
  std::size_t i = SeenSlot(s.data) & mask;
  while (seen_[i].entry) i = (i + 1) & mask;
  seen_[i] = s;
  ++seen_count_;
}

}  // namespace host
