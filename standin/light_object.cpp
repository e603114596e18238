/*
 * Offers a light's members as a table of names, shapes and lambdas that work directly on the
 * scenario's level. The lambdas reach the light through model(), which looks it up by index on
 * each call. A write therefore lands in the level, where later reads find it.
 */
#include "standin/light_object.h"

#include <vector>

#include "standin/model_access.h"

namespace standin {

using LightObj = LightObject;

// Use the reference at once: adding or removing lights may leave it dangling.
Light& LightObject::model() const { return LightAt(core().scenario.level, index_); }

std::span<const Member<LightObj>> LightObject::Members() {
  // Built on the first call and then shared, so the lambdas take the light object as a parameter.
  static const std::vector<Member<LightObj>> members = {
      {"GetXYZ", Shape::Method, 3,
       [](LightObj& l, Arguments& a) {
         a.Out(0, Coords(l.model().position));
         return Variant();
       }},
      {"SetXYZ", Shape::Method, 3,
       [](LightObj& l, Arguments& a) {
         l.model().position = ToVec3(a.Doubles<3>(0));
         return Variant();
       }},
      {"GetIntensity", Shape::Method, 2,
       [](LightObj& l, Arguments& a) {
         a.Out(0, l.model().intensity);
         return Variant();
       }},
      {"SetIntensity", Shape::Method, 2,
       [](LightObj& l, Arguments& a) {
         l.model().intensity = a.Doubles<2>(0);
         return Variant();
       }},
      {"GetRGB", Shape::Method, 3,
       [](LightObj& l, Arguments& a) {
         a.Out(0, l.model().rgb);
         return Variant();
       }},
      {"SetRGB", Shape::Method, 3,
       [](LightObj& l, Arguments& a) {
         l.model().rgb = a.Doubles<3>(0);
         return Variant();
       }},
      AnyProperty<LightObj>("Range", &Light::range),
      AnyProperty<LightObj>("Flags", &Light::flags),
      AnyProperty<LightObj>("Layer", &Light::layer),
      TracedOnly<LightObj>("Update"),
  };
  return members;
}

}  // namespace standin
