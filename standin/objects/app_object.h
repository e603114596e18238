// The editor's application object ("VOK.App"): version, mode, current
// objects, multi-selection, undo history and keys.
#pragma once

#include <memory>
#include <span>

#include "standin/objects/host_object.h"

namespace standin {

class AppObject final : public MemberTable<AppObject> {
 public:
  static constexpr std::string_view kKind = "App";
  explicit AppObject(std::weak_ptr<HostState> state)
      : MemberTable(std::move(state), std::string(kKind), std::string(kKind)) {}
  static std::span<const Member<AppObject>> Members();

  EditorState& state() const { return host_state().scenario.state; }
  EditorState& model() const { return state(); }
  Level& level() const { return host_state().scenario.level; }
  // A current object written must be an object of the level.
  void CheckIndex(std::int32_t EditorState::*field, std::int32_t index);
};

}  // namespace standin
