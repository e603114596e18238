/*
 * Fills the address table behind MemberIds::Find: a name found by its hash is recorded under its
 * address, which spares the hash next time.
 */
#include "host/member_ids.h"

#include <utility>

namespace host {

const MemberIds::Seen MemberIds::kNoneSeen[1] = {};

std::optional<MemberId> MemberIds::FindByName(std::string_view name) {
  const auto found = ids_.find(name);
  if (found == ids_.end()) return std::nullopt;
  Remember(name.data(), *found);
  return found->second;
}

void MemberIds::Remember(const char* data, const Ids::value_type& entry) {
  if (seen_count_ >= kMostSeen) return;
  const std::size_t slots = seen_slots_ ? mask_ + 1 : 0;
  // Growing before the table passes half full leaves empty slots, which end every probe. Sizes
  // stay powers of two for mask_: the 17th entry turns 32 slots into 64.
  if (2 * (seen_count_ + 1) > slots) {
    const std::size_t grown = std::max<std::size_t>(32, 2 * slots);
    std::unique_ptr<Seen[]> old = std::exchange(seen_slots_, std::make_unique<Seen[]>(grown));
    seen_ = seen_slots_.get();
    mask_ = grown - 1;
    seen_count_ = 0;
    for (std::size_t i = 0; i < slots; ++i)
      if (old[i].entry) Place(old[i]);
  }
  Place({data, &entry});
}

void MemberIds::Place(const Seen& s) {
  std::size_t i = SeenSlot(s.data) & mask_;
  while (seen_slots_[i].entry) i = (i + 1) & mask_;
  seen_slots_[i] = s;
  ++seen_count_;
}

}  // namespace host
