// The editor's application object ("VOK.App"): version, mode, current
// objects, multi-selection, undo history and keys.
#pragma once

#include <memory>
#include <span>

#include "standin/objects/host_object.h"

namespace standin {

class AppObject final : public MemberTable<AppObject> {
 public:
  explicit AppObject(std::weak_ptr<Core> core) : MemberTable(std::move(core), "App", "App") {}
  static std::span<const Member<AppObject>> Members();

  EditorState& state() const { return core().scenario.state; }
  Level& level() const { return core().scenario.level; }
};

}  // namespace standin
