#include "standin/objects/light_object.h"

#include <vector>

#include "standin/model/model_access.h"

namespace standin {

using LightObj = LightObject;

Light& LightObject::model() const { return LightAt(host_state().scenario.level, index_); }

std::span<const Member<LightObj>> LightObject::Members() {
  static const std::vector<Member<LightObj>> members = {
      Getter<LightObj>("GetXYZ", [](LightObj& l) { return Coords(l.model().position); }),
      Setter<LightObj, double, 3>(
          "SetXYZ", [](LightObj& l, const auto& p) { l.model().position = ToVec3(p); }),
      Getter<LightObj>("GetIntensity", [](LightObj& l) { return l.model().intensity; }),
      Setter<LightObj, double, 2>("SetIntensity",
                                  [](LightObj& l, const auto& v) { l.model().intensity = v; }),
      Getter<LightObj>("GetRGB", [](LightObj& l) { return l.model().rgb; }),
      Setter<LightObj, double, 3>("SetRGB", [](LightObj& l, const auto& v) { l.model().rgb = v; }),
      AnyProperty<LightObj>("Range", &Light::range),
      AnyProperty<LightObj>("Flags", &Light::flags),
      AnyProperty<LightObj>("Layer", &Light::layer),
      TracedOnly<LightObj>("Update"),
  };
  return members;
}

}  // namespace standin
