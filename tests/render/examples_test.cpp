// The example scenarios are levels a designer could have made: every sector
// a closed polyhedron whose surfaces face outward, and a current surface
// whose plane has everything to be mirrored on one side, so that the copies
// land beside their sources, not among them.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "standin/model/newell_normal.h"
#include "standin/runs/copy_pairs.h"
#include "standin/runs/plane.h"
#include "tests/render/in_process_run.h"

namespace {

using standin::Centre;
using standin::Dot;
using standin::Vec3;

class ExampleLevelTest : public testing::TestWithParam<const char*> {
 protected:
  standin::Scenario scenario = standin::LoadScenario(render_test::ExamplePath(GetParam()));
};

TEST_P(ExampleLevelTest, SectorsAreClosedAndFaceOutward) {
  for (std::size_t s = 0; s < scenario.level.sectors.size(); ++s) {
    const standin::Sector& sector = scenario.level.sectors[s];
    const Vec3 middle = Centre(sector.vertices);
    // Each edge runs once each way: the surfaces close the sector and agree
    // on their winding.
    std::map<std::pair<int, int>, int> edges;
    for (std::size_t f = 0; f < sector.surfaces.size(); ++f) {
      const standin::Surface& surface = sector.surfaces[f];
      std::vector<Vec3> polygon;
      for (std::size_t i = 0; i < surface.vertices.size(); ++i) {
        const int a = surface.vertices[i].vertex;
        const int b = surface.vertices[(i + 1) % surface.vertices.size()].vertex;
        ++edges[{a, b}];
        polygon.push_back(sector.vertices[a]);
      }
      const Vec3 normal = standin::NewellNormal(polygon);
      EXPECT_GT(Dot(normal, Centre(polygon) - middle), 0)
          << "sector " << s << " surface " << f << " faces inward";
    }
    for (const auto& [edge, count] : edges) {
      EXPECT_EQ(count, 1) << "sector " << s << " edge " << edge.first << "-" << edge.second;
      EXPECT_EQ(edges.count({edge.second, edge.first}), 1u)
          << "sector " << s << " edge " << edge.first << "-" << edge.second << " is open";
    }
  }
}

TEST_P(ExampleLevelTest, WhatIsMirroredLiesBehindTheCurrentWall) {
  const standin::render::Plane plane = standin::render::PlaneOf(scenario);
  EXPECT_NEAR(plane.normal.z, 0, 1e-12) << "the current surface is a wall";
  const standin::render::Walk walk = standin::render::WalkSelection(scenario.state);
  ASSERT_FALSE(walk.sources.empty()) << walk.why_none;
  auto behind = [&](const Vec3& p) { return Dot(p - plane.point, plane.normal) <= 1e-9; };
  for (const standin::render::Source& source : walk.sources) {
    const std::string label = Label(source.kind, source.index);
    switch (source.kind) {
      case standin::render::ObjectKind::Sector:
        for (const Vec3& v : scenario.level.sectors[source.index].vertices)
          EXPECT_TRUE(behind(v)) << label;
        break;
      case standin::render::ObjectKind::Thing:
        EXPECT_TRUE(behind(scenario.level.things[source.index].position)) << label;
        break;
      case standin::render::ObjectKind::Light:
        EXPECT_TRUE(behind(scenario.level.lights[source.index].position)) << label;
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleLevelTest,
                         testing::Values("sample_level.json", "sector_mode.json",
                                         "thing_mode.json"),
                         render_test::ExampleTestName);

}  // namespace
