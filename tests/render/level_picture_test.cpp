#include "standin/render/level_picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "standin/render/frame_text.h"
#include "tests/render/in_process_run.h"

namespace {

using standin::render::LevelPicture;
using standin::render::Panel;
using standin::render::RunRecord;
using testing::HasSubstr;
using testing::Not;

// Every position the picture draws, before and after the run.
std::vector<standin::Vec3> Positions(const RunRecord& run) {
  std::vector<standin::Vec3> out;
  for (const standin::Level* level : {&run.before.level, run.after ? &run.after->level : nullptr}) {
    if (!level) continue;
    for (const auto& s : level->sectors)
      out.insert(out.end(), s.vertices.begin(), s.vertices.end());
    for (const auto& t : level->things) {
      out.push_back(t.position);
      for (const auto& [name, text] : t.values)
        if (auto frame = standin::render::ParseFrameText(text)) out.push_back(frame->position);
    }
    for (const auto& l : level->lights) out.push_back(l.position);
  }
  return out;
}

bool Inside(const Panel& panel, const standin::Vec3& p) {
  return panel.Contains(panel.PixelX(p), panel.PixelY(p));
}

bool Overlap(const Panel& a, const Panel& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

class ExamplePictureTest : public testing::TestWithParam<const char*> {};

TEST_P(ExamplePictureTest, FramesEveryObjectInBothViews) {
  for (const RunRecord& run :
       {render_test::ExampleRun(GetParam()),
        standin::render::LoadRunRecord(render_test::ExamplePath(GetParam()))}) {
    const auto layout = standin::render::LayOutPicture(run);
    for (const Panel* panel : {&layout.top, &layout.side}) {
      EXPECT_GE(panel->left, 0);
      EXPECT_LE(panel->left + panel->width, layout.width);
      EXPECT_LE(panel->top + panel->height, layout.footer_top);
      for (const standin::Vec3& p : Positions(run))
        EXPECT_TRUE(Inside(*panel, p))
            << panel->view.title << ": " << p.x << ", " << p.y << ", " << p.z;
    }
    EXPECT_FALSE(Overlap(layout.top, layout.side));
    EXPECT_LT(layout.footer_top, layout.height);
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExamplePictureTest,
                         testing::Values("sample_level.json", "sector_mode.json",
                                         "thing_mode.json"),
                         render_test::ExampleTestName);

TEST(LevelPictureTest, ShowsTheCopiesOfAResultAndOnlyTheSelectionOfAScenario) {
  const RunRecord scenario =
      standin::render::LoadRunRecord(render_test::ExamplePath("sample_level.json"));
  const std::string after = LevelPicture(render_test::ExampleRun("sample_level.json"));
  const std::string before = LevelPicture(scenario);
  // The sample's current surface is the wall x = 16.
  EXPECT_THAT(after, HasSubstr("mirror plane x = 16"));
  EXPECT_THAT(before, HasSubstr("mirror plane x = 16"));
  for (std::int32_t source : scenario.before.state.multi_selected[0])
    EXPECT_THAT(after, HasSubstr(">copy of S" + std::to_string(source) + "<"));
  EXPECT_THAT(after, HasSubstr(standin::render::kCopyFill));
  EXPECT_THAT(after, HasSubstr("TWINFOLD HAS FINISHED."));
  EXPECT_THAT(before, Not(HasSubstr(standin::render::kCopyFill)));
  EXPECT_THAT(before, HasSubstr("selected, to be mirrored"));
}

standin::render::RunRecord OneBox(standin::Vec3 normal) {
  standin::render::RunRecord run;
  run.name = "box & <co>.json";
  standin::Sector box;
  box.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  standin::Surface floor;
  for (int v : {0, 3, 2, 1}) floor.vertices.push_back({v});
  floor.stored_normal = normal;
  box.surfaces.push_back(floor);
  run.before.level.sectors.push_back(box);
  standin::Thing crate;
  crate.template_name = std::string("<crate & co>");
  crate.position = {1, 1, 0};
  run.before.level.things.push_back(crate);
  run.before.state.multi_selected[3] = {0};
  return run;
}

TEST(LevelPictureTest, EscapesTheLevelsTexts) {
  const std::string svg = LevelPicture(OneBox({0, 0, 1}));
  EXPECT_THAT(svg, HasSubstr("T0 &lt;crate &amp; co&gt;"));
  EXPECT_THAT(svg, HasSubstr("Twinfold \xC2\xB7 box &amp; &lt;co&gt;.json"));
  EXPECT_THAT(svg, Not(HasSubstr("<crate")));
}

TEST(LevelPictureTest, DrawsWhatItCanOfOddLevels) {
  struct Case {
    const char* name;
    standin::Vec3 normal;
    std::function<void(RunRecord&)> change;
    const char* shown;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : {
           Case{"floor plane", {0, 0, 1}, [](RunRecord&) {}, "the mirror plane lies in this view"},
           Case{"zero normal", {0, 0, 0}, [](RunRecord&) {}, "the plane's normal is zero"},
           Case{"no current surface",
                {0, 0, 1},
                [](RunRecord& r) { r.before.state.cur_surface = 3; },
                "no mirror plane: "},
           Case{"empty level",
                {0, 0, 1},
                [](RunRecord& r) { r.before.level = {}; },
                "no mirror plane: "},
           Case{"a vertex that is no number",
                {0, 0, 1},
                [nan](RunRecord& r) {
                  r.before.level.sectors[0].vertices[2] = {nan, 1, 1};
                },
                "mirror plane"},
       }) {
    RunRecord run = OneBox(c.normal);
    c.change(run);
    const std::string svg = LevelPicture(run);
    EXPECT_THAT(svg, HasSubstr(c.shown)) << c.name;
    EXPECT_FALSE(std::regex_search(svg, std::regex("[=\" ,-](nan|inf)"))) << c.name;
    EXPECT_THAT(svg, HasSubstr("</svg>")) << c.name;
  }
}

}  // namespace
