/*
 * Serves a thing's members: its model's plain properties, then its list of name and text pairs,
 * which are read by index and added at the end.
 */
#include "standin/objects/thing_object.h"

#include <vector>

#include "standin/model/model_access.h"

namespace standin {

using ThingObj = ThingObject;

Thing& ThingObject::model() const { return ThingAt(host_state().scenario.level, index_); }

std::span<const Member<ThingObj>> ThingObject::Members() {
  static const std::vector<Member<ThingObj>> members = WithProperties<ThingObj>({
      {"NValues", Shape::Property, "",
       [](ThingObj& t, Arguments&) {
         return Variant(static_cast<std::int32_t>(t.model().values.size()));
       }},
      {"GetValue", Shape::Method, "iSS",
       [](ThingObj& t, Arguments& a) {
         const auto& [name, text] =
             ThingValueAt(t.host_state().scenario.level, t.index(), a.Int(0));
         // Argument 0 is the index, so the name goes to argument 1 and the text to argument 2.
         a.Out(1, std::array<Variant, 2>{Variant(name), Variant(text)});
         return Variant();
       }},
      {"AddValue", Shape::Method, "SS",
       [](ThingObj& t, Arguments& a) {
         std::string name = a.Text(0), text = a.Text(1);
         // The name is not compared with those already there, so adding one twice gives two
         // entries.
         t.model().values.emplace_back(std::move(name), std::move(text));
         return Variant();
       }},
      TracedOnly<ThingObj>("Update"),
  });
  return members;
}

}  // namespace standin
