// The picture of a run across a slanting plane, x - y = 4: a square sector
// with one wall on the plane, and a thing and a light at one spot inside it,
// all mirrored. Read back from the layout and the SVG's elements, not from
// pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "standin/files/scenario_json.h"
#include "standin/pictures/label_placement.h"
#include "standin/pictures/level_picture.h"
#include "standin/runs/plane.h"
#include "tests/render/in_process_run.h"

namespace {

using nlohmann::json;
using standin::render::Box2;
using standin::render::Panel;
using standin::render::RunRecord;

// The floor (4, 0) (6, 2) (4, 4) (2, 2), counter-clockwise seen from above,
// 3 high; surface 0 is the wall from (4, 0) to (6, 2), on the plane, facing
// x - y > 4.
RunRecord ObliqueRun() {
  json vertices = json::array();
  for (double z : {0.0, 3.0})
    for (const auto& [x, y] : {std::pair{4, 0}, {6, 2}, {4, 4}, {2, 2}})
      vertices.push_back({x, y, z});
  json surfaces = json::array();
  auto surface = [&](std::vector<int> corners) {
    json list = json::array();
    for (int v : corners) list.push_back({{"vertex", v}});
    surfaces.push_back({{"vertices", list}});
  };
  for (int i = 0; i < 4; ++i) surface({i, (i + 1) % 4, (i + 1) % 4 + 4, i + 4});
  surface({0, 3, 2, 1});
  surface({4, 5, 6, 7});
  const json scenario = {
      {"host",
       {{"version", {{"vt", "CY"}, {"value", 0.9}}},
        {"map_mode", 0},
        {"current", {{"sector", 0}, {"surface", 0}, {"thing", 0}, {"light", 0}}},
        {"multi_selected",
         {{"sectors", json::array({0})},
          {"things", json::array({0})},
          {"lights", json::array({0})}}}}},
      {"level",
       {{"sectors", json::array({{{"vertices", vertices}, {"surfaces", surfaces}}})},
        {"things",
         json::array({{{"template", "walker"},
                       {"position", {3, 2, 1}},
                       {"values", json::array({json::array({"frame", "(3/2/1:0/0/0)"}),
                                               json::array({"frame", "(3.5/2.5/1:0/0/0)"})})}}})},
        {"lights",
         json::array({{{"position", {3, 2, 1}}, {"rgb", {1, 0.9, 0.6}}, {"range", 4.0}}})}}}};
  return standin::render::RunRecordFromJson(
      render_test::RunInProcess(standin::ParseScenario(scenario)), "oblique.json");
}

const RunRecord& TheRun() {
  static const RunRecord run = ObliqueRun();
  return run;
}

// The mirror lines the SVG draws, in document order: the top view's, then
// the side view's.
std::vector<standin::render::Segment> MirrorLines(const std::string& svg) {
  std::vector<standin::render::Segment> lines;
  const std::regex line(
      R"re(<line class="mirror-line" x1="([^"]+)" y1="([^"]+)" x2="([^"]+)" y2="([^"]+)")re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), line), end; it != end; ++it) {
    lines.push_back(
        {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), 0});
  }
  return lines;
}

// The signed distance in pixels of a point of the panel from the line.
double Side(const Panel& panel, const standin::render::Segment& line, const standin::Vec3& p) {
  const double dx = line.x1 - line.x0, dy = line.y1 - line.y0;
  return ((panel.PixelX(p) - line.x0) * dy - (panel.PixelY(p) - line.y0) * dx) / std::hypot(dx, dy);
}

TEST(ObliquePictureTest, TheRunMirrorsAcrossTheSlantingPlane) {
  ASSERT_EQ(TheRun().exit_code, 0);
  const standin::render::Plane plane = standin::render::PlaneOf(TheRun().before);
  EXPECT_NEAR(plane.normal.x, -plane.normal.y, 1e-9);
  EXPECT_GT(plane.normal.x, 0.7);
  EXPECT_EQ(TheRun().after->level.things.size(), 2u);
  EXPECT_EQ(TheRun().after->level.lights.size(), 2u);
}

// Both views show each copy as the mirror image of its source across the
// line they draw for the plane: the side view looks along the plane.
TEST(ObliquePictureTest, EachViewShowsTheCopiesMirroredAcrossItsPlaneLine) {
  const auto layout = standin::render::LayOutPicture(TheRun());
  const std::vector<standin::render::Segment> lines =
      MirrorLines(standin::render::LevelPicture(TheRun()));
  ASSERT_EQ(lines.size(), 2u);
  const standin::Level& level = TheRun().after->level;
  const std::vector<std::pair<standin::Vec3, standin::Vec3>> pairs = {
      {level.things[0].position, level.things[1].position},
      {level.lights[0].position, level.lights[1].position},
      {level.sectors[0].vertices[2], level.sectors[1].vertices[2]}};
  const Panel* panels[] = {&layout.top, &layout.side};
  for (int view = 0; view < 2; ++view) {
    SCOPED_TRACE(panels[view]->view.title);
    for (const auto& [source, copy] : pairs) {
      const double from_source = Side(*panels[view], lines[view], source);
      const double from_copy = Side(*panels[view], lines[view], copy);
      EXPECT_GT(std::abs(from_source), 5);
      EXPECT_NEAR(from_source, -from_copy, 0.5);
    }
  }
  EXPECT_NE(layout.side.view.title.find("along the mirror plane"), std::string::npos)
      << layout.side.view.title;
}

// The sources' faces stay visible where a copy lies in front of them: their
// outlines are drawn again over every face, in each view.
TEST(ObliquePictureTest, SourcesStayVisibleUnderTheirCopies) {
  const std::string svg = standin::render::LevelPicture(TheRun());
  const std::string copy_face = "<polygon class=\"copy-face\"";
  const std::string outline = "<polygon class=\"source-outline\"";
  // The views are drawn one after the other: the top view's faces and
  // outlines come before the side view's.
  const std::size_t side = svg.find("clip-path=\"url(#clip-side)\"");
  ASSERT_NE(side, std::string::npos);
  for (const auto& [from, to] : {std::pair{std::size_t{0}, side}, {side, svg.size()}}) {
    const std::string view = svg.substr(from, to - from);
    const std::size_t last_copy = view.rfind(copy_face);
    ASSERT_NE(last_copy, std::string::npos);
    const std::size_t first_outline = view.find(outline);
    ASSERT_NE(first_outline, std::string::npos);
    EXPECT_LT(last_copy, first_outline);
  }
}

// A thing and a light at one spot: every label has a place of its own.
TEST(ObliquePictureTest, LabelsOfObjectsAtOneSpotAreKeptApart) {
  const std::string svg = standin::render::LevelPicture(TheRun());
  const std::regex label(
      R"re(<text class="label" x="([^"]+)" y="([^"]+)" font-size="([^"]+)" font-weight="([^"]+)" fill="[^"]*" text-anchor="([^"]+)"[^>]*>([^<]*)</text>)re");
  std::vector<std::pair<std::string, Box2>> boxes;
  using standin::render::Anchor;
  for (std::sregex_iterator it(svg.begin(), svg.end(), label), end; it != end; ++it) {
    const std::smatch& m = *it;
    const std::string anchor = m[5];
    boxes.emplace_back(m[6], standin::render::LineBox({m[6], std::stod(m[3]), m[4] == "bold"},
                                                      {std::stod(m[1]), std::stod(m[2]),
                                                       anchor == "start" ? Anchor::Start
                                                       : anchor == "end" ? Anchor::End
                                                                         : Anchor::Middle}));
  }
  ASSERT_GT(boxes.size(), 8u);
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      EXPECT_FALSE(boxes[i].second.Overlaps(boxes[j].second))
          << "\"" << boxes[i].first << "\" covers \"" << boxes[j].first << "\"";
}

}  // namespace
