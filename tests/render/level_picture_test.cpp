/*
 * Draws the example levels and small hand-made ones, then checks the layout and the SVG text. The
 * example tests take each level twice, as the result of a run and as a bare scenario, because a
 * picture must hold up with and without copies. Label collisions are checked by reading shapes
 * back from the SVG and measuring them with the same box and segment types that the label placer
 * uses. The remaining tests search the text for wording, escaping and numbers that are not finite.
 */
#include "standin/pictures/level_picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "standin/pictures/label_placement.h"
#include "standin/runs/copy_pairs.h"
#include "standin/runs/frame_text.h"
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
  // A bare scenario has no state after a run; its second entry is null and is skipped.
  for (const standin::Level* level : {&run.before.level, run.after ? &run.after->level : nullptr}) {
    if (!level) continue;
    for (const auto& s : level->sectors)
      out.insert(out.end(), s.vertices.begin(), s.vertices.end());
    for (const auto& t : level->things) {
      out.push_back(t.position);
      // A thing's values are free text. Those that parse as a frame add a point that the picture
      // must hold too, and the others add nothing.
      for (const auto& [name, text] : t.values)
        if (auto frame = standin::render::ParseFrameText(text)) out.push_back(frame->position);
    }
    for (const auto& l : level->lights) out.push_back(l.position);
  }
  return out;
}

// The point is first turned into pixels by the panel's own mapping, so this tests the scale and
// the offset together.
bool Inside(const Panel& panel, const standin::Vec3& p) {
  return panel.Contains(panel.PixelX(p), panel.PixelY(p));
}

// The comparisons are strict, so panels that only share an edge do not overlap: with a.left 0,
// a.width 100 and b.left 100, the second test asks 100 < 100 and fails.
bool Overlap(const Panel& a, const Panel& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

class ExamplePictureTest : public testing::TestWithParam<const char*> {};

TEST_P(ExamplePictureTest, FramesEveryObjectInBothViews) {
  // The first record comes from running the plug-in on the example, the second from loading the
  // same file without a run.
  for (const RunRecord& run :
       {render_test::ExampleRun(GetParam()),
        standin::render::LoadRunRecord(render_test::ExamplePath(GetParam()))}) {
    const auto layout = standin::render::LayOutPicture(run);
    for (const Panel* panel : {&layout.top, &layout.side}) {
      EXPECT_GE(panel->left, 0);
      EXPECT_LE(panel->left + panel->width, layout.width);
      // The footer starts below both panels, so the views may not reach into it.
      EXPECT_LE(panel->top + panel->height, layout.footer_top);
      for (const standin::Vec3& p : Positions(run))
        EXPECT_TRUE(Inside(*panel, p))
            << panel->view.title << ": " << p.x << ", " << p.y << ", " << p.z;
    }
    EXPECT_FALSE(Overlap(layout.top, layout.side));
    EXPECT_LT(layout.footer_top, layout.height);
  }
}

// What the picture of a run drew, read back from its SVG text: the labels
// with their boxes, the frame path dots and the mirror plane's line.
struct Drawn {
  std::vector<std::pair<std::string, standin::render::Box2>> labels;
  std::vector<standin::render::Box2> dots;
  std::vector<standin::render::Segment> lines;
};

std::string Unescaped(std::string text) {
  // The ampersand has to come last. "&amp;lt;" stands for the text "&lt;"; decoding the ampersand
  // first would leave "&lt;" for a later step to turn into "<".
  for (const auto& [entity, character] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    for (std::size_t at; (at = text.find(entity)) != std::string::npos;)
      text.replace(at, std::string_view(entity).size(), character);
  }
  return text;
}

Drawn ReadDrawn(const std::string& svg) {
  using standin::render::Anchor;
  Drawn drawn;
  // The pattern expects the attributes in exactly this order. If the drawing code reorders or
  // renames them, nothing matches, and the test's check for an empty label list reports it.
  const std::regex label(
      R"re(<text class="label" x="([^"]+)" y="([^"]+)" font-size="([^"]+)" font-weight="([^"]+)" fill="[^"]*" text-anchor="([^"]+)"[^>]*>([^<]*)</text>)re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), label), end; it != end; ++it) {
    const std::smatch& m = *it;
    const std::string anchor = m[5];
    // The box is measured from the unescaped text, since a reader sees "<" as one character and
    // not as the four of "&lt;".
    const standin::render::LabelLine line{Unescaped(m[6]), std::stod(m[3]), m[4] == "bold"};
    const standin::render::LabelSpot spot{std::stod(m[1]), std::stod(m[2]),
                                          anchor == "start" ? Anchor::Start
                                          : anchor == "end" ? Anchor::End
                                                            : Anchor::Middle};
    drawn.labels.emplace_back(line.text, standin::render::LineBox(line, spot));
  }
  const std::regex dot(R"re(<circle class="frame-dot" cx="([^"]+)" cy="([^"]+)" r="([^"]+)")re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), dot), end; it != end; ++it) {
    const double x = std::stod((*it)[1]), y = std::stod((*it)[2]), r = std::stod((*it)[3]);
    // The dot becomes the square around its circle, as left, top, right and bottom: centre 10, 20
    // with radius 2 gives 8, 18, 12, 22.
    drawn.dots.push_back({x - r, y - r, x + r, y + r});
  }
  const std::regex line(
      R"re(<line class="mirror-line" x1="([^"]+)" y1="([^"]+)" x2="([^"]+)" y2="([^"]+)")re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), line), end; it != end; ++it) {
    // The last value is the clearance. With 0, only a label that the line itself crosses counts as
    // a collision, not one that is merely close.
    drawn.lines.push_back(
        {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), 0});
  }
  return drawn;
}

TEST_P(ExamplePictureTest, NoLabelCoversAnotherAFrameDotOrTheMirrorLine) {
  for (const RunRecord& run :
       {render_test::ExampleRun(GetParam()),
        standin::render::LoadRunRecord(render_test::ExamplePath(GetParam()))}) {
    SCOPED_TRACE(run.is_result() ? "after the run" : "before the run");
    const Drawn drawn = ReadDrawn(LevelPicture(run));
    // These two checks come first because the loops below would pass without comparing anything if
    // no shapes had been read.
    ASSERT_FALSE(drawn.labels.empty());
    ASSERT_EQ(drawn.lines.size(), 2u);  // one in each view
    for (std::size_t i = 0; i < drawn.labels.size(); ++i) {
      const auto& [text, box] = drawn.labels[i];
      // Starting behind i compares each pair once and never a label with itself.
      for (std::size_t j = i + 1; j < drawn.labels.size(); ++j)
        EXPECT_FALSE(box.Overlaps(drawn.labels[j].second))
            << "\"" << text << "\" covers \"" << drawn.labels[j].first << "\"";
      for (const auto& dot : drawn.dots)
        EXPECT_FALSE(box.Overlaps(dot)) << "\"" << text << "\" covers a frame dot";
      for (const auto& segment : drawn.lines)
        EXPECT_FALSE(segment.Crosses(box)) << "\"" << text << "\" covers the mirror line";
    }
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
  // List 0 holds the selected sectors. A sector's "copy of" text is an element of its own, so it
  // is matched without the copy's name in front.
  for (std::int32_t source : scenario.before.state.multi_selected[0])
    EXPECT_THAT(after, HasSubstr(">copy of S" + std::to_string(source) + "<"));
  EXPECT_THAT(after, HasSubstr(standin::render::kCopyFill));
  EXPECT_THAT(after, HasSubstr("TWINFOLD HAS FINISHED."));
  EXPECT_THAT(before, Not(HasSubstr(standin::render::kCopyFill)));
  EXPECT_THAT(before, HasSubstr("selected, to be mirrored"));
  // Every copy's label names its source; a source is "to be mirrored"
  // before the run and "mirrored" after it.
  using standin::render::Label;
  // The pairs come from a second run of the same example, which works because a repeated run gives
  // the same copies the same numbers.
  for (const auto& pair :
       standin::render::PairCopies(render_test::ExampleRun("sample_level.json"))) {
    if (pair.kind == standin::render::ObjectKind::Sector) continue;  // its own line, above
    // Things and lights carry both names in one text, in the form ">T3 copy of T1<".
    EXPECT_THAT(after, HasSubstr(">" + Label(pair.kind, pair.copy) + " copy of " +
                                 Label(pair.kind, pair.source) + "<"));
  }
  EXPECT_THAT(before, HasSubstr(">to be mirrored<"));
  EXPECT_THAT(before, Not(HasSubstr(">mirrored<")));
  EXPECT_THAT(after, HasSubstr(">mirrored<"));
  EXPECT_THAT(after, Not(HasSubstr(">to be mirrored<")));
}

// Builds a scenario without a run: one sector with a single floor at z = 0, and one selected thing
// standing on it. The names contain markup characters on purpose. The stored normal is the
// caller's choice and is independent of the winding, so a test can make the mirror plane
// horizontal or leave it without a direction.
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
  // List 3 holds the selected things, so the crate is what would be mirrored.
  run.before.state.multi_selected[3] = {0};
  return run;
}

TEST(LevelPictureTest, EscapesTheLevelsTexts) {
  const std::string svg = LevelPicture(OneBox({0, 0, 1}));
  EXPECT_THAT(svg, HasSubstr("T0 &lt;crate &amp; co&gt;"));
  EXPECT_THAT(svg, HasSubstr("Twinfold \xC2\xB7 box &amp; &lt;co&gt;.json"));
  // The escaped form being present does not rule out a raw copy elsewhere, so the raw one is
  // searched for as well.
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
  // Each case starts from the same box and spoils one thing. A floor's plane is seen face on from
  // above, so it has no line to draw in that view; index 3 is beyond the only surface; an empty
  // level has no surface at all. The picture must say so in words and still be drawn.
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
                  // One corner that is not a number must not spread into the coordinates of
                  // everything else through the level's extent.
                  r.before.level.sectors[0].vertices[2] = {nan, 1, 1};
                },
                "mirror plane"},
       }) {
    RunRecord run = OneBox(c.normal);
    c.change(run);
    const std::string svg = LevelPicture(run);
    EXPECT_THAT(svg, HasSubstr(c.shown)) << c.name;
    // Looks for "nan" or "inf" where a number could begin: after an equals sign, a quote, a blank,
    // a comma or a minus. Letters inside a word do not match, but a caption with a word that
    // starts with "inf" would.
    EXPECT_FALSE(std::regex_search(svg, std::regex("[=\" ,-](nan|inf)"))) << c.name;
    // The closing tag shows that drawing reached its end.
    EXPECT_THAT(svg, HasSubstr("</svg>")) << c.name;
  }
}

}  // namespace
