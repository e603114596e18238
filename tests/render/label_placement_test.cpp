#include "standin/pictures/label_placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using standin::render::Anchor;
using standin::render::Box2;
using standin::render::LabelLine;
using standin::render::LabelPlacer;
using standin::render::LabelSpot;
using standin::render::LineBox;
using standin::render::Segment;

const Box2 kArea{0, 0, 200, 100};
const std::vector<LabelLine> kLabel = {{"S1", 12, true}};

// Three spots in a row, left to right along y = 50.
const std::vector<LabelSpot> kSpots = {
    {20, 50, Anchor::Start}, {80, 50, Anchor::Start}, {140, 50, Anchor::Start}};

TEST(LabelPlacerTest, TakesTheFirstSpotThatCollidesWithNothing) {
  const struct {
    const char* name;
    std::vector<Box2> boxes;
    std::vector<Segment> segments;
    std::size_t expected;  // index into kSpots
  } cases[] = {
      {"all free", {}, {}, 0},
      {"a marker on the first", {{25, 45, 28, 48}}, {}, 1},
      {"markers on the first two", {{25, 45, 28, 48}, {85, 40, 86, 60}}, {}, 2},
      {"a line through the first", {}, {{30, 0, 30, 100, 0}}, 1},
      {"a line passing the first within its clearance", {}, {{0, 58, 60, 58, 4}}, 1},
      {"a line passing the first beyond its clearance", {}, {{0, 70, 60, 70, 4}}, 0},
      {"a slanted line through the first two", {}, {{0, 40, 120, 50, 0}}, 2},
      {"nothing free: the first", {{0, 0, 200, 100}}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LabelPlacer placer(kArea);
    for (const Box2& box : c.boxes) placer.Reserve(box);
    for (const Segment& segment : c.segments) placer.Reserve(segment);
    const LabelSpot spot = placer.Place(kLabel, kSpots);
    EXPECT_EQ(spot.x, kSpots[c.expected].x);
  }
}

TEST(LabelPlacerTest, APlacedLabelKeepsItsPlaceAndTheAreaHoldsEveryLabel) {
  LabelPlacer placer(kArea);
  // The same label three times: each takes the next spot.
  EXPECT_EQ(placer.Place(kLabel, kSpots).x, 20);
  EXPECT_EQ(placer.Place(kLabel, kSpots).x, 80);
  EXPECT_EQ(placer.Place(kLabel, kSpots).x, 140);
  // A spot whose text would leave the area, by its anchor, is passed over.
  LabelPlacer edge(kArea);
  const std::vector<LabelSpot> spots = {{198, 50, Anchor::Start},
                                        {2, 50, Anchor::End},
                                        {1, 50, Anchor::Middle},
                                        {198, 50, Anchor::End}};
  const LabelSpot inside = edge.Place({{"a long label", 12, false}}, spots);
  EXPECT_EQ(inside.x, 198);
  EXPECT_EQ(inside.anchor, Anchor::End);
  EXPECT_EQ(edge.Place({{"a", 12, false}}, {{20, 5, Anchor::Start}, {20, 60, Anchor::Start}}).y,
            60);
}

TEST(LabelPlacerTest, TheLinesOfALabelStackWithoutOverlapAndAllCollide) {
  const std::vector<LabelLine> two = {{"S4", 13, true}, {"copy of S0", 10.5, false}};
  const LabelSpot spot{10, 30, Anchor::Start};
  const std::vector<double> baselines = standin::render::Baselines(two, spot);
  ASSERT_EQ(baselines.size(), 2u);
  EXPECT_EQ(baselines[0], 30);
  const Box2 first = LineBox(two[0], spot);
  const Box2 second = LineBox(two[1], {spot.x, baselines[1], spot.anchor});
  EXPECT_FALSE(first.Overlaps(second));
  EXPECT_GT(second.right, first.right);  // the longer line is wider
  // A marker under the second line only still moves the label.
  LabelPlacer placer(kArea);
  placer.Reserve(Box2{second.left + 20, second.top + 1, second.left + 21, second.bottom - 1});
  EXPECT_EQ(placer.Place(two, {spot, {100, 30, Anchor::Start}}).x, 100);
}

// Labels of objects at one spot, all asking for the same spots around it:
// each moves out until it is free, and none covers another or the marker;
// where a label cannot be free of everything, it still covers no label.
TEST(LabelPlacerTest, LabelsOfObjectsAtOneSpotMoveApart) {
  const Box2 area{0, 0, 400, 300};
  const Box2 marker{190, 140, 210, 160};
  const std::vector<LabelSpot> around = {{212, 154, Anchor::Start},
                                         {188, 154, Anchor::End},
                                         {200, 136, Anchor::Middle},
                                         {200, 174, Anchor::Middle}};
  LabelPlacer placer(area);
  placer.Reserve(marker);
  std::vector<Box2> placed;
  for (int i = 0; i < 10; ++i) {
    std::string text(1, 'T');
    text += std::to_string(i) + " walker";
    const LabelLine line{text, 10.5, false};
    placed.push_back(LineBox(line, placer.Place({line}, around)));
  }
  for (std::size_t i = 0; i < placed.size(); ++i) {
    EXPECT_FALSE(placed[i].Overlaps(marker)) << i;
    for (std::size_t j = i + 1; j < placed.size(); ++j)
      EXPECT_FALSE(placed[i].Overlaps(placed[j])) << i << " and " << j;
  }
  // A line across every spot: the label takes one that covers no label.
  LabelPlacer crossed(area);
  crossed.Reserve(Segment{0, 150, 400, 150, 40});
  const LabelLine line{"L0", 10.5, false};
  const Box2 first = LineBox(line, crossed.Place({line}, around));
  const Box2 second = LineBox(line, crossed.Place({line}, around));
  EXPECT_FALSE(first.Overlaps(second));
}

}  // namespace
