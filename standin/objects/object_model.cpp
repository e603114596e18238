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

// Every kind of standin/model/kinds.h with its member table.
struct KindMembers {
  std::string_view kind;
  bool (*has_member)(std::string_view member);
};

constexpr KindMembers kMembers[] = {
    {"App", InTable<AppObject>},       {"Level", InTable<LevelObject>},
    {"Sector", InTable<SectorObject>}, {"Surface", InTable<SurfaceObject>},
    {"Thing", InTable<ThingObject>},   {"Light", InTable<LightObject>},
};

}  // namespace

bool HasMember(std::string_view kind, std::string_view member) {
  for (const KindMembers& k : kMembers)
    if (k.kind == kind) return k.has_member(member);
  return false;
}

}  // namespace standin
