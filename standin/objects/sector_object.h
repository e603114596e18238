// A sector of the level: properties, tint, vertices and surfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "standin/objects/host_object.h"

namespace standin {

// Stands for one sector by its index in the level, not by a pointer, so model() looks it up afresh
// and fails once the session has gone; the index also makes the label, "Sector[2]" for index 2.
class SectorObject final : public MemberTable<SectorObject> {
 public:
  static constexpr std::string_view kKind = "Sector";
  SectorObject(std::weak_ptr<HostState> state, std::int32_t index)
      : MemberTable(std::move(state), std::string(kKind),
                    std::string(kKind) + "[" + std::to_string(index) + "]"),
        index_(index) {}
  static std::span<const Member<SectorObject>> Members();

  std::int32_t index() const { return index_; }
  Sector& model() const;

 private:
  std::int32_t index_;
};

}  // namespace standin
