// Small levels for the plug-in's tests, and what mirroring them costs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plugin/vok_plugins.h"
#include "standin/model/model.h"
#include "standin/model/scenario.h"

namespace plugin_test {

using standin::Vec3;
// A thing's values: name and text, in order.
using Values = std::vector<std::pair<std::string, std::string>>;

// A level whose sector 0 holds the plane: its one surface starts at the
// vertex `point` and has the stored normal `normal`. That sector and surface
// are current; nothing is multi-selected.
standin::Scenario PlaneScenario(Vec3 point, Vec3 normal);

// The plane scenario through the origin along x (a point's x is negated)
// with these things, in surface mode: a mode in which the walk mirrors no
// current object, and which is not the one that MirrorThing leaves.
standin::Scenario ThingScenario(std::vector<standin::Thing> things = {});
// Its plane, as the plane capture gives it.
inline constexpr Plane kThingPlane = {{0, 0, 0}, {1, 0, 0}};

// A sector with these vertices and surfaces, each surface given by its
// vertex references; every per-position attribute differs from the others.
standin::Sector MakeSector(std::vector<Vec3> vertices,
                           std::vector<std::vector<std::int32_t>> surfaces);

// A closed box; its six faces run counter-clockwise seen from outside.
standin::Sector Box(Vec3 low, Vec3 high);

// A thing of layer 2 (not a fresh thing's layer) with these values.
standin::Thing MakeThing(Vec3 position, Vec3 orient = {0, 90, 0}, Values values = {});
standin::Light MakeLight(Vec3 position);

// One value of each automation type that a property can hold, none of them
// what a fresh object holds.
std::vector<standin::Variant> ValuesOfEveryType();

// The host calls of one mirror operation on the given source object.
int SectorCalls(const standin::Sector& source);
int ThingCalls(const standin::Thing& source);
int LightCalls(const standin::Light& source);

}  // namespace plugin_test
