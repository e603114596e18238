// MirrorSector: the exact host calls of a sector copy, the reversal of the
// surfaces, the properties passed on unchanged, failures half-way, and the
// geometry of a mirrored closed sector.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/error.h"
#include "plugin/vok_plugins.h"
#include "standin/model/newell_normal.h"
#include "tests/host/variant_printer.h"
#include "tests/support/levels.h"
#include "tests/support/plugin_fixture.h"

namespace plugin_test {
namespace {

// The cases of this file's tables print as their names in test output
// (the fixture's printer, made visible to argument-dependent lookup here).
using plugin_test::PrintTo;

using testing::ElementsAre;
using testing::ElementsAreArray;

// PlaneScenario already supplies sector 0, so the pushed source becomes sector 1 and its copy
// sector 2; the indices in the expected calls rest on this.
class MirrorSectorTest : public StandinTest {
 protected:
  // Mirrors `source`, sector 1 of the level, across the plane x = 0.
  void MirrorAcrossX(const standin::Sector& source) {
    standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
    scenario.level.sectors.push_back(source);
    Start(scenario);
    Connect({{0, 0, 0}, {1, 0, 0}});
    MirrorSector(1);
  }
};

// Keeps just the writes, in call order, so that a test can follow the changes of mode without
// listing every other call. A write recorded without an argument would make at() throw.
std::vector<std::int32_t> MapModesWritten(const standin::Trace& trace) {
  std::vector<std::int32_t> modes;
  for (const standin::TraceEntry& e : trace) {
    if (e.member == "MapMode" && e.form == CallForm::Write) {
      modes.push_back(static_cast<std::int32_t>(e.args_in.at(0).signed_value()));
    }
  }
  return modes;
}

// Fixes the whole sequence for a sector with two vertices and one surface. The sector's properties
// and vertices are copied in mode 0 and closed with an Update; then the mode changes to 1 and the
// surfaces follow. A second Update of the sector ends the copy, after the surfaces have been
// added.
TEST_F(MirrorSectorTest, MakesTheHostCallsInOrder) {
  standin::Sector source = MakeSector({{1, 2, 3}, {4, 5, 6}}, {{0, 1}});
  // The properties get values of different types and sizes, so a setter fed from the wrong getter,
  // or a value converted on the way, would not match the expected call.
  source.flags = std::int32_t{0x40};
  source.ambient = 0.5;
  source.extra_light = Variant::R4(0.25f);
  source.color_map = "dflt.cmp";
  source.tint = {0.125, 0.25, 0.375};
  source.sound = "drip.wav";
  source.volume = 0.75;
  source.layer = Variant::I2(3);
  standin::Surface& surface = source.surfaces[0];
  surface.extra_light = 1.5;
  surface.tx_scale = Variant::R4(2.0f);
  const standin::SurfaceVertex& p0 = surface.vertices[0];
  const standin::SurfaceVertex& p1 = surface.vertices[1];

  MirrorAcrossX(source);

  // The new surface is filled at position i, while the reference is read from the opposite end of
  // the source. The same number serves as the position to read and as the vertex to insert because
  // this surface lists vertex 0 at position 0 and vertex 1 at position 1. Texture coordinates,
  // light and colour use position i on both sides, so they are not reversed.
  auto vertex_steps = [&](std::int32_t i, std::int32_t reference, const standin::SurfaceVertex& p) {
    return std::vector<Expected>{
        {"Surface[1,0]", CallForm::Call, "GetVertex", {reference}},
        {"Surface[2,0]", CallForm::CallNoResult, "InsertVertex", {i, Ref(reference)}},
        {"Surface[1,0]", CallForm::CallNoResult, "GetVertexUV", {i, Out(), Out()}},
        {"Surface[2,0]", CallForm::CallNoResult, "SetVertexUV", {i, Ref(p.uv[0]), Ref(p.uv[1])}},
        {"Surface[1,0]", CallForm::Call, "GetVertexLight", {i}},
        {"Surface[2,0]", CallForm::CallNoResult, "SetVertexLight", {i, Ref(p.light)}},
        {"Surface[1,0]", CallForm::CallNoResult, "GetVertexRGB", {i, Out(), Out(), Out()}},
        {"Surface[2,0]",
         CallForm::CallNoResult,
         "SetVertexRGB",
         {i, Ref(p.rgb[0]), Ref(p.rgb[1]), Ref(p.rgb[2])}},
    };
  };
  // The undo record names sector 2, so it has to follow AddSector, and it precedes the first write
  // to the copy.
  std::vector<Expected> calls = {
      {"App", CallForm::Write, "MapMode", {0}},
      {"App", CallForm::Read, "Level"},
      {"Level", CallForm::Call, "GetSector", {Ref(1)}},
      {"App", CallForm::Read, "Level"},
      {"Level", CallForm::Read, "AddSector"},
      {"App", CallForm::CallNoResult, "SaveUndoForSector", {Ref(2), 1, 3}},
      {"App", CallForm::Read, "Level"},
      {"Level", CallForm::Call, "GetSector", {Ref(2)}},
      {"Sector[1]", CallForm::Read, "Flags"},
      {"Sector[2]", CallForm::Write, "Flags", {source.flags}},
      {"Sector[1]", CallForm::Read, "Ambient"},
      {"Sector[2]", CallForm::Write, "Ambient", {source.ambient}},
      {"Sector[1]", CallForm::Read, "ExtraLight"},
      {"Sector[2]", CallForm::Write, "ExtraLight", {source.extra_light}},
      {"Sector[1]", CallForm::Read, "ColorMap"},
      {"Sector[2]", CallForm::Write, "ColorMap", {source.color_map}},
      {"Sector[1]", CallForm::CallNoResult, "GetTint", {Out(), Out(), Out()}},
      {"Sector[2]", CallForm::CallNoResult, "SetTint", {Ref(0.125), Ref(0.25), Ref(0.375)}},
      {"Sector[1]", CallForm::Read, "Sound"},
      {"Sector[2]", CallForm::Write, "Sound", {source.sound}},
      {"Sector[1]", CallForm::Read, "Volume"},
      {"Sector[2]", CallForm::Write, "Volume", {source.volume}},
      {"Sector[1]", CallForm::Read, "Layer"},
      {"Sector[2]", CallForm::Write, "Layer", {source.layer}},
      {"Sector[1]", CallForm::Read, "NVertices"},
      {"Sector[1]", CallForm::CallNoResult, "GetVertex", {0, Out(), Out(), Out()}},
      {"Sector[2]", CallForm::CallNoResult, "AddVertex", {Ref(-1.0), Ref(2.0), Ref(3.0)}},
      {"Sector[1]", CallForm::CallNoResult, "GetVertex", {1, Out(), Out(), Out()}},
      {"Sector[2]", CallForm::CallNoResult, "AddVertex", {Ref(-4.0), Ref(5.0), Ref(6.0)}},
      {"Sector[2]", CallForm::CallNoResult, "Update"},
      {"App", CallForm::Write, "MapMode", {1}},
      {"Sector[1]", CallForm::Read, "NSurfaces"},
      {"Sector[1]", CallForm::Call, "GetSurface", {0}},
      {"Sector[2]", CallForm::Read, "AddSurface"},
      {"Sector[2]", CallForm::Call, "GetSurface", {Ref(0)}},
      {"Surface[1,0]", CallForm::CallNoResult, "GetFlags", {Out(), Out(), Out()}},
      {"Surface[2,0]",
       CallForm::CallNoResult,
       "SetFlags",
       {Ref(surface.flags[0]), Ref(surface.flags[1]), Ref(surface.flags[2])}},
      {"Surface[1,0]", CallForm::CallNoResult, "GetGeoLightTex", {Out(), Out(), Out()}},
      {"Surface[2,0]",
       CallForm::CallNoResult,
       "SetGeoLightTex",
       {Ref(surface.geo_light_tex[0]), Ref(surface.geo_light_tex[1]),
        Ref(surface.geo_light_tex[2])}},
      {"Surface[1,0]", CallForm::Read, "Material"},
      {"Surface[2,0]", CallForm::Write, "Material", {surface.material}},
      {"Surface[1,0]", CallForm::Read, "ExtraLight"},
      {"Surface[2,0]", CallForm::Write, "ExtraLight", {surface.extra_light}},
      {"Surface[1,0]", CallForm::Read, "TXScale"},
      {"Surface[2,0]", CallForm::Write, "TXScale", {surface.tx_scale}},
      {"Surface[1,0]", CallForm::Read, "NVertices"},
  };
  // Position 0 receives vertex 1 and position 1 receives vertex 0, but each keeps the attributes
  // of its own position, p0 and then p1.
  for (const Expected& e : vertex_steps(0, 1, p0)) calls.push_back(e);
  for (const Expected& e : vertex_steps(1, 0, p1)) calls.push_back(e);
  calls.push_back({"Surface[2,0]", CallForm::CallNoResult, "Update"});
  // The new surface is made current before the key is sent, and both wait until the surface has
  // been updated.
  calls.push_back({"App", CallForm::CallNoResult, "SetCurSF", {Ref(2), Ref(0)}});
  calls.push_back({"App", CallForm::CallNoResult, "SendKey", {0, 65}});
  calls.push_back({"Sector[2]", CallForm::CallNoResult, "Update"});

  EXPECT_EQ(TraceLines(trace(), 0, calls), ExpectedLines(calls));
}

// 29 + 2V + 17S + 8P host calls, whatever the shape.
struct Shape {
  // Ends up in the generated test name, so it must be unique and hold letters, digits or
  // underscores only.
  const char* name;
  standin::Sector sector;
};

// Repeats one set of checks over shapes that differ in their numbers of vertices, surfaces and
// references.
class SectorShapeTest : public MirrorSectorTest, public testing::WithParamInterface<Shape> {};

TEST_P(SectorShapeTest, CostsOneCallPerValue) {
  const standin::Sector& source = GetParam().sector;
  MirrorAcrossX(source);
  // The formula can be checked against the call list above: two vertices, one surface and two
  // references give 29 + 4 + 17 + 16 = 66 calls. An extra or missing call in any loop changes the
  // total.
  EXPECT_EQ(static_cast<int>(trace().size()), SectorCalls(source));

  std::size_t references = 0;
  // Counts every reference of every surface, so a vertex shared by several surfaces counts once
  // for each of them.
  for (const auto& s : source.surfaces) references += s.vertices.size();
  EXPECT_EQ(CountCalls(trace(), "AddVertex"), static_cast<int>(source.vertices.size()));
  EXPECT_EQ(CountCalls(trace(), "InsertVertex"), static_cast<int>(references));
  EXPECT_EQ(CountCalls(trace(), "SetCurSF"), static_cast<int>(source.surfaces.size()));
  EXPECT_EQ(CountCalls(trace(), "SendKey"), static_cast<int>(source.surfaces.size()));
  // Mode 1 is set once per sector, not once per surface, and also when there are no surfaces to
  // copy.
  EXPECT_THAT(MapModesWritten(trace()), ElementsAre(0, 1));
  EXPECT_EQ(TraceLines(trace()).back(),
            ExpectedLines({{"Sector[2]", CallForm::CallNoResult, "Update"}})[0]);

  // The copy holds the reflected vertices and the reversed surfaces.
  ASSERT_EQ(level().sectors.size(), 3u);
  const standin::Sector& copy = level().sectors[2];
  ASSERT_EQ(copy.vertices.size(), source.vertices.size());
  // Mirroring across x = 0 just changes the sign of x, which is exact in floating point, so no
  // tolerance is needed.
  for (std::size_t k = 0; k < copy.vertices.size(); ++k) {
    EXPECT_EQ(copy.vertices[k],
              (Vec3{-source.vertices[k].x, source.vertices[k].y, source.vertices[k].z}));
  }
  ASSERT_EQ(copy.surfaces.size(), source.surfaces.size());
  for (std::size_t s = 0; s < copy.surfaces.size(); ++s) {
    const auto& from = source.surfaces[s].vertices;
    const auto& to = copy.surfaces[s].vertices;
    ASSERT_EQ(to.size(), from.size());
    for (std::size_t i = 0; i < to.size(); ++i) {
      // The last reference comes first: 0, 1, 2, 3 turns into 3, 2, 1, 0. Size minus one minus i
      // stays in range because the sizes were asserted equal.
      EXPECT_EQ(to[i].vertex, from[from.size() - 1 - i].vertex);
    }
  }
}

// The shapes lead the loops over vertices, surfaces and references through zero passes, one pass
// and several. A surface without references stands before a normal one to show that the copy goes
// on after it.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SectorShapeTest,
    testing::Values(Shape{"NoVertices", MakeSector({}, {{}})},
                    Shape{"NoSurfaces", MakeSector({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {})},
                    Shape{"SurfaceWithoutReferences",
                          MakeSector({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{}, {0, 1, 2}})},
                    Shape{"OneReference", MakeSector({{1, 2, 3}}, {{0}})},
                    Shape{"FourReferences",
                          MakeSector({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 3}})},
                    Shape{"Box", Box({1, 2, 3}, {4, 6, 5})}),
    [](const auto& info) { return std::string(info.param.name); });

// Separates the two halves of the reversal. The new surface lists the vertices backwards, yet the
// attributes stay at their positions: position 0 refers to vertex 3 but carries the texture
// coordinates, light and colour of the source's position 0.
TEST_F(MirrorSectorTest, ReversesReferencesButKeepsAttributesInPlace) {
  const standin::Sector source =
      MakeSector({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 3}});
  MirrorAcrossX(source);

  std::vector<std::string> positions_read;
  for (const standin::TraceEntry& e : trace()) {
    // A sector has a GetVertex too, so the object's name is needed to pick out the reads made on
    // the surface.
    if (e.object == "Surface[1,0]" && e.member == "GetVertex") {
      positions_read.push_back(host::Describe(e.args_in.at(0)));
    }
  }
  // The reversal lies in the order of reading, from position 3 down to 0; the insertions go
  // upward.
  EXPECT_THAT(positions_read, ElementsAre(host::Describe(3), host::Describe(2), host::Describe(1),
                                          host::Describe(0)));

  const auto& from = source.surfaces[0].vertices;
  const auto& to = level().sectors.at(2).surfaces.at(0).vertices;
  ASSERT_EQ(to.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(to[i].vertex, from[3 - i].vertex);
    EXPECT_EQ(to[i].uv, from[i].uv);
    EXPECT_EQ(to[i].light, from[i].light);
    EXPECT_EQ(to[i].rgb, from[i].rgb);
  }
}

// The transfer variables live for the whole operation: a getter that the
// host answers without writing its outputs passes on what the call before
// it left there, for the vertices as for the surfaces.
TEST_F(MirrorSectorTest, AnOutputLeftUnwrittenKeepsTheValueOfTheCallBefore) {
  // Two vertices, two references and two surfaces are the least that give each of the three
  // getters an earlier call whose result can be left over.
  const standin::Sector source = MakeSector({{1, 2, 3}, {4, 5, 6}}, {{0, 1}, {1, 0}});
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  scenario.level.sectors.push_back(source);
  // Each answer stands for a host that writes nothing, and applies only when
  // the variables hold what the call before wrote into them.
  scenario.answers = {
      {"Sector[1]", "GetVertex", Variant(), std::vector<Variant>{1, -1.0, 2.0, 3.0}},
      {"Surface[1,0]", "GetVertexUV", Variant(),
       std::vector<Variant>{1, source.surfaces[0].vertices[0].uv[0],
                            source.surfaces[0].vertices[0].uv[1]}},
      {"Surface[1,1]", "GetFlags", Variant(), std::vector<Variant>{1, 2, 3}},
  };
  Start(scenario);
  Connect({{0, 0, 0}, {1, 0, 0}});
  MirrorSector(1);

  const standin::Sector& copy = level().sectors.at(2);
  // The first vertex's reflection went into the second GetVertex and came
  // back reflected again.
  EXPECT_EQ(copy.vertices, (std::vector<Vec3>{{-1, 2, 3}, {1, 2, 3}}));
  ASSERT_EQ(copy.surfaces.size(), 2u);
  // The second position had its own coordinates in the source, but the copy shows those of the
  // first position, left over in the variables.
  EXPECT_EQ(copy.surfaces[0].vertices.at(1).uv, source.surfaces[0].vertices[0].uv);
  // The values outlive one surface as well: the second surface gets the flags read for the first.
  EXPECT_EQ(copy.surfaces[1].flags, source.surfaces[0].flags);
}

// The surface's other attributes reach the new surface as they are.
TEST_F(MirrorSectorTest, CopiesSurfaceTriples) {
  standin::Sector source = MakeSector({{1, 2, 3}}, {{0}, {}});
  // A negative number and the largest signed 32-bit integer show that the flags pass through at
  // full width with their sign.
  source.surfaces[0].flags = {-1, 0x7fffffff, 5};
  // This surface has no references, so its attributes must be copied even though its vertex loop
  // does nothing.
  source.surfaces[1].geo_light_tex = {9, -8, 7};
  MirrorAcrossX(source);
  const standin::Sector& copy = level().sectors.at(2);
  ASSERT_EQ(copy.surfaces.size(), 2u);
  for (std::size_t s = 0; s < 2; ++s) {
    EXPECT_EQ(copy.surfaces[s].flags, source.surfaces[s].flags);
    EXPECT_EQ(copy.surfaces[s].geo_light_tex, source.surfaces[s].geo_light_tex);
  }
  EXPECT_EQ(copy.tint, source.tint);
}

// Runs the copy once for each variant type, for the properties of the sector and of its surface
// that are handed on as variants.
class SectorPropertyTypeTest : public MirrorSectorTest,
                               public testing::WithParamInterface<Variant> {};

TEST_P(SectorPropertyTypeTest, PassesOnUnchangedTypeAndAll) {
  const Variant value = GetParam();
  standin::Sector source = MakeSector({{1, 2, 3}}, {{0}});
  // Setting the same value everywhere lets one run cover all seven sector properties. A mix-up
  // between two of them would stay hidden here; the test of the call order, where they differ,
  // catches it.
  for (Variant* p : {&source.flags, &source.ambient, &source.extra_light, &source.color_map,
                     &source.sound, &source.volume, &source.layer}) {
    *p = value;
  }
  standin::Surface& surface = source.surfaces[0];
  // The surface has three such properties. The vertex light is left out because it passes through
  // an integer and would not keep its type.
  surface.material = surface.extra_light = surface.tx_scale = value;
  MirrorAcrossX(source);

  const standin::Sector& copy = level().sectors.at(2);
  for (const Variant* p : {&copy.flags, &copy.ambient, &copy.extra_light, &copy.color_map,
                           &copy.sound, &copy.volume, &copy.layer}) {
    // A conversion that changes how a value is described shows up here with both texts printed.
    EXPECT_EQ(host::Describe(*p), host::Describe(value));
    EXPECT_TRUE(*p == value);
  }
  const standin::Surface& copied = copy.surfaces.at(0);
  for (const Variant* p : {&copied.material, &copied.extra_light, &copied.tx_scale}) {
    EXPECT_EQ(host::Describe(*p), host::Describe(value));
    EXPECT_TRUE(*p == value);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, SectorPropertyTypeTest, testing::ValuesIn(ValuesOfEveryType()),
                         [](const auto& info) {
                           return std::string(host::TypeName(info.param.type())) +
                                  std::to_string(info.index);
                         });

// A vertex light passes through an integer: rounded to nearest, halves to even.
struct LightValue {
  const char* name;
  // The light as the host holds it, in whatever type; the copy receives a 32-bit integer.
  Variant given;
  std::int32_t copied;
};

class VertexLightTest : public MirrorSectorTest, public testing::WithParamInterface<LightValue> {};

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2. Rounding halves
// away from zero would fail on the first and the last. The Currency case holds 15000
// ten-thousandths, which is 1.5 and becomes 2, and a single of 0.5 becomes 0.
TEST_P(VertexLightTest, ReachesTheCopyAsTheNearestInteger) {
  standin::Sector source = MakeSector({{1, 2, 3}}, {{0}});
  source.surfaces[0].vertices[0].light = GetParam().given;
  MirrorAcrossX(source);
  const Variant copied = level().sectors.at(2).surfaces.at(0).vertices.at(0).light;
  EXPECT_EQ(host::Describe(copied), host::Describe(GetParam().copied));
}

INSTANTIATE_TEST_SUITE_P(
    Values, VertexLightTest,
    testing::Values(LightValue{"Integer", std::int32_t{7}, 7}, LightValue{"BelowHalf", 2.4, 2},
                    LightValue{"AboveHalf", 2.6, 3}, LightValue{"HalfToEvenDown", 2.5, 2},
                    LightValue{"HalfToEvenUp", 3.5, 4}, LightValue{"NegativeHalf", -2.5, -2},
                    LightValue{"Currency", Variant::Currency(15000), 2},
                    LightValue{"Single", Variant::R4(0.5f), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MirrorSectorTest, LightBeyondAnIntegerEndsTheCopy) {
  standin::Sector source = MakeSector({{1, 2, 3}}, {{0}});
  // Above 2147483647, the largest signed 32-bit integer, so the rounding has no valid result.
  source.surfaces[0].vertices[0].light = 3e9;
  // The kind of the error is checked by its name, so the error is caught by hand through the
  // common base class.
  try {
    MirrorAcrossX(source);
    FAIL() << "the copy went on";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.kind(), "EInvalidOp");
  }
  // The getter is the last call the host saw: the conversion failed before SetVertexLight, and
  // nothing was sent to the host while the error passed through.
  EXPECT_EQ(TraceLines(trace()).back(),
            ExpectedLines({{"Surface[1,0]", CallForm::Call, "GetVertexLight", {0}}})[0]);
}

// A failure part-way through a surface leaves what was copied before it.
TEST_F(MirrorSectorTest, FailureInsideASurfaceKeepsWhatWasCopied) {
  // The first surface makes three insertions, so number five is the second one of the other
  // surface. That places the failure after a finished surface and after one finished vertex.
  const standin::Sector source =
      MakeSector({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 1, 2, 3}});
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  scenario.level.sectors.push_back(source);
  // The fifth insertion is the second of the second surface.
  scenario.faults.push_back(
      {"Surface", "InsertVertex", 5, standin::Fault::Kind::Exception, "Vertex refused."});
  Start(scenario);
  Connect({{0, 0, 0}, {1, 0, 0}});

  try {
    MirrorSector(1);
    FAIL() << "the copy went on";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.kind(), "EOleException");
    // The host's closing full stop is gone from the message. ReportText adds one again when the
    // error is shown.
    EXPECT_EQ(error.message(), "Vertex refused");
  }

  ASSERT_EQ(level().sectors.size(), 3u);
  const standin::Sector& copy = level().sectors[2];
  // The vertices were copied before any surface, so all four are there.
  EXPECT_EQ(copy.vertices.size(), 4u);
  ASSERT_EQ(copy.surfaces.size(), 2u);
  EXPECT_EQ(copy.surfaces[0].vertices.size(), 3u);
  ASSERT_EQ(copy.surfaces[1].vertices.size(), 1u);
  // The second surface is read from its end, so the vertex that got in is 3, and the refused one
  // is vertex 2 at position 1, as the last call below shows.
  EXPECT_EQ(copy.surfaces[1].vertices[0].vertex, 3);
  // The eight calls for one vertex are finished before the next begins, so the vertex that was
  // inserted has its attributes too.
  EXPECT_EQ(copy.surfaces[1].vertices[0].uv, source.surfaces[1].vertices[0].uv);
  EXPECT_EQ(copy.surfaces[1].flags, source.surfaces[1].flags);
  EXPECT_EQ(
      TraceLines(trace()).back(),
      ExpectedLines({{"Surface[2,1]", CallForm::CallNoResult, "InsertVertex", {1, Ref(2)}}})[0]);
  // Choosing the surface and sending the key close a finished surface, and the second one did not
  // get that far.
  EXPECT_EQ(CountCalls(trace(), "SetCurSF"), 1);
  EXPECT_EQ(CountCalls(trace(), "SendKey"), 1);
  EXPECT_EQ(CountCalls(trace(), "Update"), 2);  // the copy's vertices and the first surface
  EXPECT_THAT(MapModesWritten(trace()), ElementsAre(0, 1));
  ASSERT_EQ(state().undo.size(), 1u);
  // The one record was saved before the copying began, so the failure does not lose it.
  ASSERT_EQ(state().undo[0].records.size(), 1u);
  EXPECT_EQ(state().undo[0].records[0].index, 2);
}

// Copies two sectors of different size through the selection, so that counts, indices or modes
// kept from the first would spoil the second.
TEST_F(MirrorSectorTest, TwoSectorsEachStartAfresh) {
  standin::Scenario scenario = PlaneScenario({0, 0, 0}, {1, 0, 0});
  scenario.level.sectors.push_back(MakeSector({{1, 2, 3}}, {{0}}));
  scenario.level.sectors.push_back(MakeSector({{4, 5, 6}, {7, 8, 9}}, {{0, 1}, {1, 0}}));
  scenario.state.multi_selected[0] = {1, 2};
  // The host starts in the mode in which a sector copy ends, so the first 0 below has to be
  // written by the copy.
  scenario.state.map_mode = std::int32_t{1};
  Start(scenario);
  Connect();

  MirrorSelection();

  // The first copy leaves mode 1 behind, and the second must set 0 again before it adds its sector
  // and vertices.
  EXPECT_THAT(MapModesWritten(trace()), ElementsAre(0, 1, 0, 1));
  ASSERT_EQ(state().undo.size(), 1u);
  EXPECT_EQ(state().undo[0].name, "Twinfold");
  ASSERT_EQ(state().undo[0].records.size(), 2u);
  for (std::size_t r = 0; r < 2; ++r) {
    EXPECT_EQ(state().undo[0].records[r].kind, "sector");
    // Sector 0 and the two sources come first, so the copies are sectors 3 and 4.
    EXPECT_EQ(state().undo[0].records[r].index, static_cast<std::int32_t>(3 + r));
    // These are the two numbers given to SaveUndoForSector after the index.
    EXPECT_THAT(state().undo[0].records[r].args, ElementsAre(1, 3));
  }
  ASSERT_EQ(level().sectors.size(), 5u);
  EXPECT_EQ(level().sectors[3].vertices, (std::vector<Vec3>{{-1, 2, 3}}));
  EXPECT_EQ(level().sectors[4].vertices, (std::vector<Vec3>{{-4, 5, 6}, {-7, 8, 9}}));
  // The last new surface is current, and each surface sent its key.
  EXPECT_EQ(state().cur_sector, 4);
  EXPECT_EQ(state().cur_surface, 1);
  EXPECT_EQ(state().keys_sent.size(), 3u);
}

// Geometry: a closed sector mirrored across an oblique plane.
using standin::Centre;
using standin::Dot;
// The vector must not be zero, since its length is the divisor.
Vec3 Unit(Vec3 a) { return a * (1 / standin::Length(a)); }
// The mirror image of a direction across a plane with unit normal n.
Vec3 MirroredDirection(Vec3 d, Vec3 n) { return d - n * (2 * Dot(d, n)); }
// An oblique plane brings rounding into every coordinate, so exact comparison would fail. The
// tolerance is absolute, which suits coordinates of a few units as used here.
void ExpectNear(Vec3 actual, Vec3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
  EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

// A reflection turns a clockwise outline into an anticlockwise one. If the copy kept the order of
// the references, its surface normals would point inward; the reversed order makes up for this.
// The test proves it by geometry, not by looking at the indices.
TEST_F(MirrorSectorTest, ClosedSectorStaysClosedAndFacesOutward) {
  const Vec3 plane_point{0.5, 1, -2};
  const Vec3 plane_normal{0.48, 0.6, 0.64};  // about unit length
  const standin::Sector source = Box({1, 2, 3}, {4, 6, 5});
  standin::Scenario scenario = PlaneScenario(plane_point, plane_normal);
  scenario.level.sectors.push_back(source);
  scenario.state.multi_selected[0] = {1};
  Start(scenario);
  Connect();

  MirrorSelection();

  // The components are decimal fractions that binary cannot hold exactly, so the normal is brought
  // to unit length before the formulas below rely on it.
  const Vec3 n = Unit(plane_normal);
  ASSERT_EQ(level().sectors.size(), 3u);
  const standin::Sector& copy = level().sectors[2];
  ASSERT_EQ(copy.vertices.size(), source.vertices.size());
  for (std::size_t k = 0; k < copy.vertices.size(); ++k) {
    const Vec3 offset = source.vertices[k] - plane_point;
    // Takes away twice the distance from the plane along the normal. For the point (1, 2, 3) the
    // offset is (0.5, 1, 5) and the distance 0.24 + 0.6 + 3.2 = 4.04, so the image is about
    // (-2.8784, -2.848, -2.1712).
    ExpectNear(copy.vertices[k], source.vertices[k] - n * (2 * Dot(offset, n)));
  }
  // The centre of all vertices lies inside the box and serves as the reference point for telling
  // outward from inward.
  const Vec3 source_centre = Centre(source.vertices);
  const Vec3 copy_centre = Centre(copy.vertices);
  ASSERT_EQ(copy.surfaces.size(), source.surfaces.size());
  for (std::size_t s = 0; s < copy.surfaces.size(); ++s) {
    SCOPED_TRACE(s);
    const Vec3 source_normal = standin::SurfaceNormal(source, source.surfaces[s]);
    const Vec3 copy_normal = standin::SurfaceNormal(copy, copy.surfaces[s]);
    // The formula leaves out the plane's point, because a direction has no position. With the
    // references in their old order, the copy's normal would be the exact opposite.
    ExpectNear(copy_normal, MirroredDirection(source_normal, n));
    std::vector<Vec3> source_face, copy_face;
    for (const auto& v : source.surfaces[s].vertices)
      source_face.push_back(source.vertices[v.vertex]);
    for (const auto& v : copy.surfaces[s].vertices) copy_face.push_back(copy.vertices[v.vertex]);
    // Confirms first that the source faces outward, without which the check of the copy would mean
    // nothing. In a convex solid the way from its centre to the centre of a face points outward,
    // so a positive product with the normal means that the normal does too.
    EXPECT_GT(Dot(source_normal, Centre(source_face) - source_centre), 0);
    // Uses the copy's own vertices and centre, so it holds independently of the mirror formula
    // used above.
    EXPECT_GT(Dot(copy_normal, Centre(copy_face) - copy_centre), 0);
  }
}

}  // namespace
}  // namespace plugin_test
