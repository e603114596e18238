// The open level: adds sectors, things and lights, and hands out objects.
#pragma once

#include <memory>
#include <span>

#include "standin/objects/host_object.h"

namespace standin {

class LevelObject final : public MemberTable<LevelObject> {
 public:
  static constexpr std::string_view kKind = "Level";
  explicit LevelObject(std::weak_ptr<HostState> state)
      : MemberTable(std::move(state), std::string(kKind), std::string(kKind)) {}
  static std::span<const Member<LevelObject>> Members();

  Level& model() const { return host_state().scenario.level; }
};

}  // namespace standin
