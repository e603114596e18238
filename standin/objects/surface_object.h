// A surface of a sector: flags, lighting, material, texture scale, its
// vertex references with their UV pair, light and RGB triple, and normal.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "standin/objects/host_object.h"

namespace standin {

class SurfaceObject final : public MemberTable<SurfaceObject> {
 public:
  static constexpr std::string_view kKind = "Surface";
  SurfaceObject(std::weak_ptr<HostState> state, std::int32_t sector, std::int32_t surface)
      : MemberTable(std::move(state), std::string(kKind),
                    std::string(kKind) + "[" + std::to_string(sector) + "," +
                        std::to_string(surface) + "]"),
        sector_(sector),
        surface_(surface) {}
  static std::span<const Member<SurfaceObject>> Members();

  std::int32_t sector() const { return sector_; }
  std::int32_t surface() const { return surface_; }
  Surface& model() const;
  SurfaceVertex& At(std::int32_t position) const;

 private:
  std::int32_t sector_;
  std::int32_t surface_;
};

}  // namespace standin
