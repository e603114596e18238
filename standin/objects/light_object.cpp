/*
 * Builds the light's member table from its model's plain properties plus a traced Update, finding
 * the light by index in the level at each access.
 */
#include "standin/objects/light_object.h"

#include <vector>

#include "standin/model/model_access.h"

namespace standin {

using LightObj = LightObject;

Light& LightObject::model() const { return LightAt(host_state().scenario.level, index_); }

std::span<const Member<LightObj>> LightObject::Members() {
  static const std::vector<Member<LightObj>> members = WithProperties<LightObj>({
      TracedOnly<LightObj>("Update"),
  });
  return members;
}

}  // namespace standin
