// A thing of the level: template, position, orientation, layer and values.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "standin/objects/host_object.h"

namespace standin {

class ThingObject final : public MemberTable<ThingObject> {
 public:
  ThingObject(std::weak_ptr<HostState> state, std::int32_t index)
      : MemberTable(std::move(state), "Thing", "Thing[" + std::to_string(index) + "]"),
        index_(index) {}
  static std::span<const Member<ThingObject>> Members();

  std::int32_t index() const { return index_; }
  Thing& model() const;

 private:
  std::int32_t index_;
};

}  // namespace standin
