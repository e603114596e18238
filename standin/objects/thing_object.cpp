#include "standin/objects/thing_object.h"

#include <vector>

#include "standin/model/model_access.h"

namespace standin {

using ThingObj = ThingObject;

Thing& ThingObject::model() const { return ThingAt(host_state().scenario.level, index_); }

std::span<const Member<ThingObj>> ThingObject::Members() {
  static const std::vector<Member<ThingObj>> members = {
      AnyProperty<ThingObj>("Template", &Thing::template_name),
      AnyProperty<ThingObj>("Layer", &Thing::layer),
      Getter<ThingObj>("GetXYZ", [](ThingObj& t) { return Coords(t.model().position); }),
      Setter<ThingObj, double, 3>(
          "SetXYZ", [](ThingObj& t, const auto& p) { t.model().position = ToVec3(p); }),
      Getter<ThingObj>("GetOrient", [](ThingObj& t) { return Coords(t.model().orient); }),
      Setter<ThingObj, double, 3>("SetOrient",
                                  [](ThingObj& t, const auto& p) { t.model().orient = ToVec3(p); }),
      {"NValues", Shape::Property, 0,
       [](ThingObj& t, Arguments&) {
         return Variant(static_cast<std::int32_t>(t.model().values.size()));
       }},
      {"GetValue", Shape::Method, 3,
       [](ThingObj& t, Arguments& a) {
         const auto& [name, text] = ThingValueAt(t.host_state().scenario.level, t.index(), a.Int(0));
         a.Out(1, std::array<Variant, 2>{Variant(name), Variant(text)});
         return Variant();
       }},
      {"AddValue", Shape::Method, 2,
       [](ThingObj& t, Arguments& a) {
         std::string name = a.Text(0), text = a.Text(1);
         t.model().values.emplace_back(std::move(name), std::move(text));
         return Variant();
       }},
      TracedOnly<ThingObj>("Update"),
  };
  return members;
}

}  // namespace standin
