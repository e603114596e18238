/*
 * Serves the level's member table: adding appends a default object to one of the level's lists and
 * answers its index, and getting turns indices back into a host object. The objects handed out
 * carry indices rather than pointers, so they stay usable when a later add makes a list move in
 * memory.
 */
#include "standin/objects/level_object.h"

#include <vector>

#include "standin/model/model_access.h"
#include "standin/objects/light_object.h"
#include "standin/objects/sector_object.h"
#include "standin/objects/surface_object.h"
#include "standin/objects/thing_object.h"

namespace standin {
namespace {

using LevelObj = LevelObject;

// AddSector, AddThing, AddLight: a new object with the editor's defaults;
// its index is the result.
template <class T>
Member<LevelObj> Add(std::string_view name, std::vector<T> Level::*list) {
  return {name, Shape::Method, "", [list](LevelObj& level, Arguments&) {
            std::vector<T>& objects = level.model().*list;
            objects.emplace_back();
            // The first object added to an empty list gets index 0, the next one 1.
            return Variant(static_cast<std::int32_t>(objects.size() - 1));
          }};
}

template <class Object>
Variant Handed(const LevelObj& level, auto... indices) {
  return Variant(HandOut<Object>(level.weak_host_state(), indices...));
}

}  // namespace

std::span<const Member<LevelObj>> LevelObject::Members() {
  // Built once, on the first call, so the span returned stays valid; a member's place here is the
  // index that Info and Run are given.
  static const std::vector<Member<LevelObj>> members = {
      Add("AddSector", &Level::sectors),
      Add("AddThing", &Level::things),
      Add("AddLight", &Level::lights),
      {"GetSector", Shape::Method, "I",
       [](LevelObj& level, Arguments& a) {
         const std::int32_t sector = a.Int(0);
         // Called for its check alone, as the result is dropped: a bad index must fail here,
         // before an object is made for it.
         SectorAt(level.model(), sector);
         return Handed<SectorObject>(level, sector);
       }},
      {"GetThing", Shape::Method, "I",
       [](LevelObj& level, Arguments& a) {
         const std::int32_t thing = a.Int(0);
         ThingAt(level.model(), thing);
         return Handed<ThingObject>(level, thing);
       }},
      {"GetLight", Shape::Method, "I",
       [](LevelObj& level, Arguments& a) {
         const std::int32_t light = a.Int(0);
         LightAt(level.model(), light);
         return Handed<LightObject>(level, light);
       }},
      {"GetSurface", Shape::Method, "II",
       [](LevelObj& level, Arguments& a) {
         const std::int32_t sector = a.Int(0), surface = a.Int(1);
         SurfaceAt(level.model(), sector, surface);
         return Handed<SurfaceObject>(level, sector, surface);
       }},
  };
  return members;
}

}  // namespace standin
