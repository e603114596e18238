/*
 * Answers calls from a list of named functions, where a member's id is its place in the list plus
 * kFirstId, so entries are only ever appended and ids given out stay valid.
 */
#include "harness/fake_object.h"

#include <utility>

#include "host/status.h"

namespace harness {

FakeObject::FakeObject(std::shared_ptr<std::atomic<int>> alive) : alive_(std::move(alive)) {
  if (alive_) ++*alive_;
}

FakeObject::~FakeObject() {
  if (alive_) --*alive_;
}

void FakeObject::Add(std::string name, Member member) {
  members_.emplace_back(std::move(name), std::move(member));
}

bool FakeObject::Lookup(std::string_view name, host::MemberId& id) {
  if (record) lookups.emplace_back(name);
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (members_[i].first == name) {
      id = kFirstId + static_cast<host::MemberId>(i);
      return true;
    }
  }
  // Reached only when no own member matches, so own members hide the target's; the forwarder added
  // below makes later lookups stop at the loop.
  host::MemberId target_id = 0;
  if (!target || !target->Lookup(name, target_id)) return false;
  Add(std::string(name), [this, target_id](host::CallForm form, std::span<host::Arg> args) {
    return target->Invoke(target_id, form, args);
  });
  id = kFirstId + static_cast<host::MemberId>(members_.size() - 1);
  return true;
}

// Asks the target directly, bypassing members_, so a member of the same name can call this without
// reaching itself again.
host::Variant FakeObject::PassOn(std::string_view name, host::CallForm form,
                                 std::span<host::Arg> args) {
  host::MemberId id = 0;
  if (!target || !target->Lookup(name, id))
    host::RaiseStatus(host::kStatusUnknownName, "Unknown name.");
  return target->Invoke(id, form, args);
}

host::Variant FakeObject::Invoke(host::MemberId id, host::CallForm form,
                                 std::span<host::Arg> args) {
  // With three members, ids 100 to 102 pass; 103 gives index 3 and is refused.
  const auto index = static_cast<std::size_t>(id - kFirstId);
  if (id < kFirstId || index >= members_.size())
    host::RaiseStatus(host::kStatusMemberNotFound, "Member not found.");
  // Copied before the call, so a member that changes its arguments or throws still leaves them
  // recorded as they came.
  if (record) invocations.push_back({members_[index].first, form, {args.begin(), args.end()}});
  return members_[index].second(form, args);
}

}  // namespace harness
