// A light of the level: position, intensity pair, colour, range, flags and
// layer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "standin/objects/host_object.h"

namespace standin {

class LightObject final : public MemberTable<LightObject> {
 public:
  static constexpr std::string_view kKind = "Light";
  LightObject(std::weak_ptr<HostState> state, std::int32_t index)
      : MemberTable(std::move(state), std::string(kKind),
                    std::string(kKind) + "[" + std::to_string(index) + "]"),
        index_(index) {}
  static std::span<const Member<LightObject>> Members();

  Light& model() const;

 private:
  std::int32_t index_;
};

}  // namespace standin
