// A thing of the level: template, position, orientation, layer and values.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "standin/objects/host_object.h"

namespace standin {

// Names a thing of the host's state by its index, which never changes after construction. The
// constructor hands the weak state pointer to the base with the kind and a name built from both,
// so index 3 gives "Thing[3]".
class ThingObject final : public MemberTable<ThingObject> {
 public:
  static constexpr std::string_view kKind = "Thing";
  ThingObject(std::weak_ptr<HostState> state, std::int32_t index)
      : MemberTable(std::move(state), std::string(kKind),
                    std::string(kKind) + "[" + std::to_string(index) + "]"),
        index_(index) {}
  static std::span<const Member<ThingObject>> Members();

  std::int32_t index() const { return index_; }
  Thing& model() const;

 private:
  std::int32_t index_;
};

}  // namespace standin
