#include "standin/objects/object_model.h"

#include "standin/objects/app_object.h"
#include "standin/objects/level_object.h"
#include "standin/objects/light_object.h"
#include "standin/objects/sector_object.h"
#include "standin/objects/surface_object.h"
#include "standin/objects/thing_object.h"

namespace standin {
namespace {

template <class Object>
bool InTable(std::string_view member) {
  for (const auto& m : Object::Members())
    if (m.name == member) return true;
  return false;
}

// Every kind's member table, under the name its objects give themselves.
// The kinds are those of standin/model/kinds.h (a test holds the two to
// the same list).
struct KindMembers {
  std::string_view kind;
  bool (*has_member)(std::string_view member);
};

template <class Object>
constexpr KindMembers KindOf() {
  return {Object::kKind, InTable<Object>};
}

constexpr KindMembers kMembers[] = {
    KindOf<AppObject>(),     KindOf<LevelObject>(), KindOf<SectorObject>(),
    KindOf<SurfaceObject>(), KindOf<ThingObject>(), KindOf<LightObject>(),
};

}  // namespace

bool HasMember(std::string_view kind, std::string_view member) {
  for (const KindMembers& k : kMembers)
    if (k.kind == kind) return k.has_member(member);
  return false;
}

std::vector<std::string_view> MemberTableKinds() {
  std::vector<std::string_view> kinds;
  for (const KindMembers& k : kMembers) kinds.push_back(k.kind);
  return kinds;
}

}  // namespace standin
