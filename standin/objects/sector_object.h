// A sector of the level: properties, tint, vertices and surfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "standin/objects/host_object.h"

namespace standin {

class SectorObject final : public MemberTable<SectorObject> {
 public:
  SectorObject(std::weak_ptr<HostState> state, std::int32_t index)
      : MemberTable(std::move(state), "Sector", "Sector[" + std::to_string(index) + "]"),
        index_(index) {}
  static std::span<const Member<SectorObject>> Members();

  std::int32_t index() const { return index_; }
  Sector& model() const;

 private:
  std::int32_t index_;
};

}  // namespace standin
