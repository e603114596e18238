// A stand-in host in this very process for the thing tests: a scenario that
// each test fills, a Session serving it under "VOK.App", the plug-in's
// HostApp connected to it, and the message boxes captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/in_process_host.h"
#include "platform/message_box.h"
#include "plugin/vok_plugins.h"
#include "standin/model/model.h"
#include "standin/session.h"

namespace things_test {

using Values = std::vector<std::pair<std::string, std::string>>;

inline standin::Thing MakeThing(standin::Vec3 position, standin::Vec3 orient, Values values = {}) {
  standin::Thing thing;
  thing.template_name = std::string("torch_wall");
  thing.position = position;
  thing.orient = orient;
  thing.layer = std::int32_t{2};
  thing.values = std::move(values);
  return thing;
}

// A sector whose surface 0 starts at `point` and has the stored `normal`:
// made current, it gives the mirror plane through `point` along `normal`.
inline standin::Sector PlaneSector(standin::Vec3 point, standin::Vec3 normal) {
  standin::Sector sector;
  sector.vertices = {point,
                     {point.x + 1, point.y, point.z},
                     {point.x, point.y + 1, point.z},
                     {point.x, point.y, point.z + 1}};
  standin::Surface surface;
  surface.stored_normal = normal;
  for (std::int32_t v : {0, 1, 2}) surface.vertices.push_back({.vertex = v});
  sector.surfaces.push_back(surface);
  return sector;
}

class ThingHostTest : public ::testing::Test {
 private:
  // First of all members: its set-up comes before the others' and its
  // clearing of the plug-in's state after them.
  harness::InProcessHost host_;

 protected:
  ThingHostTest() {
    scenario.state.version = 1.0;
    // A mode in which the walk mirrors no current object, and which is not
    // the one that MirrorThing leaves.
    scenario.state.map_mode = std::int32_t{MapModeCode::Surface};
    scenario.level.sectors.push_back(PlaneSector({0, 0, 0}, {1, 0, 0}));
  }

  ~ThingHostTest() override {
    host_.Withdraw();
    session.reset();
  }

  // Serves the scenario as it stands under "VOK.App" and connects HostApp
  // to it; the plane is `plane` (as a captured plane would be).
  void Connect(Plane plane = {{0, 0, 0}, {1, 0, 0}}) {
    Serve();
    HostApp = host::CreateObject("VOK.App");
    MirrorPlane = plane;
  }

  // Serves the scenario under "VOK.App" without connecting, for runs of the
  // whole plug-in.
  void Serve() {
    session = std::make_unique<standin::Session>(scenario);
    host_.Serve(*session);
  }

  standin::Level& level() { return session->level(); }
  standin::EditorState& state() { return session->state(); }
  const standin::Trace& trace() const { return session->trace(); }

  // The value texts of thing `index`, in order.
  std::vector<std::string> TextsOf(std::size_t index) {
    std::vector<std::string> texts;
    for (const auto& [name, text] : level().things.at(index).values) texts.push_back(text);
    return texts;
  }

  // How many invocations of `member` the host saw.
  int CountOf(const std::string& member) const {
    int n = 0;
    for (const standin::TraceEntry& e : trace()) n += e.member == member;
    return n;
  }

  standin::Scenario scenario;
  std::unique_ptr<standin::Session> session;
  std::vector<platform::ShownMessage>& messages = host_.messages;
};

}  // namespace things_test
