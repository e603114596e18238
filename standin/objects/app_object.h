// The editor's application object ("VOK.App"): version, mode, current
// objects, multi-selection, undo history and keys.
#pragma once

#include <memory>
#include <span>

#include "standin/objects/host_object.h"

namespace standin {

class AppObject final : public MemberTable<AppObject> {
 public:
  explicit AppObject(std::weak_ptr<HostState> state)
      : MemberTable(std::move(state), "App", "App") {}
  static std::span<const Member<AppObject>> Members();

  EditorState& state() const { return host_state().scenario.state; }
  Level& level() const { return host_state().scenario.level; }
};

}  // namespace standin
