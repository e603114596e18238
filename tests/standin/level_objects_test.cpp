// The level and its sectors, surfaces, things and lights as automation
// objects: what each member reads, writes and hands back.
#include <functional>

#include "standin/files/json_text.h"
#include "standin/objects/sector_object.h"
#include "tests/standin/session_fixture.h"

namespace standin::testing {
namespace {

using host::AutoObject;
using host::ByRef;
using host::Variant;
using ::testing::ElementsAre;

using LevelObjectsTest = SessionTest;

// The variant must hold an object. The cast to a reference throws std::bad_cast if that object is
// no HostObject, so a wrong kind of object fails the test instead of giving an empty label.
std::string LabelOf(const Variant& object) {
  return dynamic_cast<const HostObject&>(*object.object()).label();
}

TEST_F(LevelObjectsTest, LevelHandsOutObjectsByIndexAndLabelsThem) {
  // These two cells serve several calls in turn, so an index passed by reference must come back
  // unchanged or the later labels would be wrong.
  std::int32_t one = 1, zero = 0;
  EXPECT_EQ(LabelOf(GetLevel().call("GetSector", ByRef(one))), "Sector[1]");
  // A surface's label gives the sector first and the surface second. The arguments differ, 1 and
  // 0, so a swap would show.
  EXPECT_EQ(LabelOf(GetLevel().call("GetSurface", ByRef(one), ByRef(zero))), "Surface[1,0]");
  EXPECT_EQ(LabelOf(GetLevel().call("GetThing", ByRef(zero))), "Thing[0]");
  EXPECT_EQ(LabelOf(GetLevel().call("GetLight", ByRef(zero))), "Light[0]");
  // Reached through its sector, a surface still carries the sector's index in its label. The next
  // line asks for the same surface by reference.
  EXPECT_EQ(LabelOf(GetSector(0).call("GetSurface", 1)), "Surface[0,1]");
  EXPECT_EQ(LabelOf(GetSector(0).call("GetSurface", ByRef(one))), "Surface[0,1]");
  EXPECT_EQ(LabelOf(App().read("Level")), "Level");
}

// The room starts with two sectors, one thing and one light. Each Add answers the index of the new
// object, which is the old count: 2 for the sector, 1 for the thing, then 1 and 2 for the lights.
TEST_F(LevelObjectsTest, AddedObjectsAreEmptyAndAnsweredUnderTheirIndex) {
  EXPECT_EQ(GetLevel().read("AddSector"), Variant(2));
  EXPECT_EQ(GetLevel().read("AddThing"), Variant(1));
  EXPECT_EQ(GetLevel().read("AddLight"), Variant(1));
  EXPECT_EQ(GetLevel().read("AddLight"), Variant(2));
  AutoObject sector = GetSector(2);
  EXPECT_EQ(sector.read("NVertices"), Variant(0));
  EXPECT_EQ(sector.read("NSurfaces"), Variant(0));
  // Surfaces are counted per sector, so the first one of the new sector is 0 whatever other
  // sectors hold.
  EXPECT_EQ(sector.read("AddSurface"), Variant(0));
  EXPECT_EQ(GetSurface(2, 0).read("NVertices"), Variant(0));
  EXPECT_EQ(GetThing(1).read("NValues"), Variant(0));
  // Guards the access to lights[2] in the next line.
  ASSERT_EQ(session_.level().lights.size(), 3u);
  EXPECT_EQ(session_.level().lights[2].position, Vec3{});
}

// These arguments all convert, so the failure comes from the object and carries a text with the
// index and, where there is one, its owner. Many rows use the count itself, the first index that
// is too large: 2 for two sectors, 3 for the three vertices of sector 1.
TEST_F(LevelObjectsTest, IndicesThatNameNothingAreHostExceptionsWithADescription) {
  const struct {
    const char* what;
    std::function<void()> call;
    const char* failure;
  } cases[] = {
      {"GetSector", [&] { GetSector(2); }, "Sector index 2 out of range"},
      {"GetSector -1", [&] { GetSector(-1); }, "Sector index -1 out of range"},
      {"GetSurface", [&] { GetSurface(1, 1); }, "Surface index 1 out of range for sector 1"},
      {"GetSurface of no sector", [&] { GetSurface(5, 0); }, "Sector index 5 out of range"},
      {"GetThing", [&] { GetThing(1); }, "Thing index 1 out of range"},
      {"GetLight", [&] { GetLight(7); }, "Light index 7 out of range"},
      {"Sector.GetSurface", [&] { GetSector(0).call("GetSurface", 2); },
       "Surface index 2 out of range for sector 0"},
      {"Sector.GetVertex",
       [&] {
         double x, y, z;
         GetSector(1).call("GetVertex", 3, ByRef(x), ByRef(y), ByRef(z));
       },
       "Vertex index 3 out of range for sector 1"},
      {"Surface.GetVertex", [&] { GetSurface(0, 0).call("GetVertex", 4); },
       "Vertex position 4 out of range for surface 0 of sector 0"},
      {"Surface.GetVertexLight", [&] { GetSurface(1, 0).call("GetVertexLight", -1); },
       "Vertex position -1 out of range for surface 0 of sector 1"},
      {"Surface.SetVertexUV",
       [&] {
         double u = 1, v = 2;
         // Surface 1 of sector 0 has four vertices, so position 3 is the last and 4 is refused.
         GetSurface(0, 1).call("SetVertexUV", 4, ByRef(u), ByRef(v));
       },
       "Vertex position 4 out of range for surface 1 of sector 0"},
      {"Thing.GetValue",
       [&] {
         std::string name, text;
         // Thing 0 has the values 0 and 1. The output cells are text, as GetValue requires, so the
         // index is what fails.
         GetThing(0).call("GetValue", 2, ByRef(name), ByRef(text));
       },
       "Value index 2 out of range for thing 0"},
  };
  // The prefix is part of the check: EOleException marks a failure described by the host, where a
  // bad conversion or count would give EOleSysError.
  for (const auto& c : cases)
    EXPECT_EQ(FailureOf(c.call), std::string("EOleException: ") + c.failure) << c.what;
}

TEST_F(LevelObjectsTest, SectorVerticesAndTint) {
  AutoObject sector = GetSector(1);
  EXPECT_EQ(sector.read("NVertices"), Variant(3));
  double x = 0, y = 0, z = 0;
  sector.call("GetVertex", 2, ByRef(x), ByRef(y), ByRef(z));
  EXPECT_EQ((Vec3{x, y, z}), (Vec3{5, 1, 0}));
  std::int32_t vertex = 1;  // the index may come by reference too
  sector.call("GetVertex", ByRef(vertex), ByRef(x), ByRef(y), ByRef(z));
  EXPECT_EQ((Vec3{x, y, z}), (Vec3{6, 0, 0}));

  // The values take in a negative, a fraction and 1e300, which a float could not hold, so
  // coordinates must be kept as doubles.
  x = -1.5, y = 2.25, z = 1e300;
  sector.call("AddVertex", ByRef(x), ByRef(y), ByRef(z));
  // A double, a text and an integer in one call: each argument is converted on its own, giving the
  // point (7, 8, 9).
  sector.call("AddVertex", 7.0, Variant("8"), 9);  // by value, converted
  EXPECT_THAT(session_.level().sectors[1].vertices,
              ElementsAre(Vec3{5, 0, 0}, Vec3{6, 0, 0}, Vec3{5, 1, 0}, Vec3{-1.5, 2.25, 1e300},
                          Vec3{7, 8, 9}));

  double r = 0, g = 0, b = 0;
  GetSector(0).call("GetTint", ByRef(r), ByRef(g), ByRef(b));
  EXPECT_EQ((std::array{r, g, b}), (std::array{0.5, 0.25, 1.0}));
  // Changes the first component and leaves the other two as read from sector 0, so sector 1 should
  // end up with 0.125, 0.25, 1.0.
  r = 0.125;
  sector.call("SetTint", ByRef(r), ByRef(g), ByRef(b));
  EXPECT_EQ(session_.level().sectors[1].tint, (std::array{0.125, 0.25, 1.0}));
}

// Values are read from the floor and written to the wall through the same cells, so the wall's
// model shows whether both the getter and the setter keep the order. The steps depend on each
// other: each Set call uses what the Get call before it left in the cells.
TEST_F(LevelObjectsTest, SurfaceTriplesAndPerVertexAttributes) {
  AutoObject floor = GetSurface(0, 0);
  AutoObject wall = GetSurface(0, 1);
  std::int32_t a = 0, b = 0, c = 0;
  floor.call("GetFlags", ByRef(a), ByRef(b), ByRef(c));
  EXPECT_EQ((std::array{a, b, c}), (std::array{1, 2, 3}));
  wall.call("SetFlags", ByRef(a), ByRef(b), ByRef(c));
  floor.call("GetGeoLightTex", ByRef(a), ByRef(b), ByRef(c));
  EXPECT_EQ((std::array{a, b, c}), (std::array{4, 5, 6}));
  // Passed in reverse, so 4, 5, 6 is stored as 6, 5, 4. This tells the setter's own order apart
  // from a plain copy of the floor's triple.
  wall.call("SetGeoLightTex", ByRef(c), ByRef(b), ByRef(a));
  // A reference into the live level, so it also shows the writes made further down. It stays valid
  // because nothing below adds a sector or a surface, which could move the stored ones.
  const Surface& model = session_.level().sectors[0].surfaces[1];
  EXPECT_EQ(model.flags, (std::array{1, 2, 3}));
  EXPECT_EQ(model.geo_light_tex, (std::array{6, 5, 4}));

  EXPECT_EQ(floor.read("NVertices"), Variant(4));
  // The argument is a position in the surface, while the answer is an index into the sector's
  // vertices: position 2 refers to vertex 5.
  EXPECT_EQ(wall.call("GetVertex", 2), Variant(5));
  double u = 0, v = 0;
  floor.call("GetVertexUV", 0, ByRef(u), ByRef(v));
  EXPECT_EQ((std::array{u, v}), (std::array{0.5, 1.5}));
  // Position 3 is the wall's last vertex, while the values come from the floor's position 0. A
  // setter that ignored its position would leave this vertex unchanged.
  wall.call("SetVertexUV", 3, ByRef(u), ByRef(v));
  double r = 0, g = 0, bl = 0;
  floor.call("GetVertexRGB", 0, ByRef(r), ByRef(g), ByRef(bl));
  EXPECT_EQ((std::array{r, g, bl}), (std::array{0.1, 0.2, 0.3}));
  wall.call("SetVertexRGB", 3, ByRef(r), ByRef(g), ByRef(bl));
  EXPECT_EQ(floor.call("GetVertexLight", 0), Variant(2));
  std::int32_t light = 9;
  // By reference the light must be an integer cell, which is why it is a variable of that type
  // here and is stored as the integer 9.
  wall.call("SetVertexLight", 3, ByRef(light));
  const SurfaceVertex& set = model.vertices[3];
  EXPECT_EQ(set.uv, (std::array{0.5, 1.5}));
  EXPECT_EQ(set.rgb, (std::array{0.1, 0.2, 0.3}));
  EXPECT_EQ(set.light, Variant(9));
}

TEST_F(LevelObjectsTest, VertexLightKeepsTheTypeItIsGivenByValue) {
  AutoObject floor = GetSurface(0, 0);
  const struct {
    Variant given, stored;
  } cases[] = {{Variant(2.5), Variant(2.5)},
               {Variant::Currency(12345), Variant::Currency(12345)},
               {Variant::I8(7), Variant::I8(7)},
               {Variant("1.25"), Variant(1.25)}};
  // All cases write to the same vertex, so each one also shows that the type of the previous value
  // does not stick.
  for (const auto& c : cases) {
    floor.call("SetVertexLight", 1, c.given);
    EXPECT_EQ(floor.call("GetVertexLight", 1), c.stored) << host::Describe(c.given);
  }
  EXPECT_EQ(StatusOf([&] { floor.call("SetVertexLight", 1, Variant("bright")); }),
            host::kStatusTypeMismatch);
  // By reference the light is a long*: a cell of any other type is refused.
  Variant cell(2.5);
  // The cell holds the same 2.5 that is accepted by value in the first case.
  EXPECT_EQ(StatusOf([&] { floor.call("SetVertexLight", 1, ByRef(cell)); }),
            host::kStatusTypeMismatch);
}

// What stood at the position and after it moves up by one: inserting vertex 2 at position 1 turns
// 0, 1, 2 into 0, 2, 1, 2. Position 3, the count, appends.
TEST_F(LevelObjectsTest, InsertVertexPlacesTheReferenceAtItsPosition) {
  // Sector 1's surface holds 0, 1, 2; positions 0 to the count insert.
  const struct {
    std::int32_t position, vertex;
    std::vector<std::int32_t> after;
  } cases[] = {{0, 2, {2, 0, 1, 2}}, {1, 2, {0, 2, 1, 2}}, {3, 0, {0, 1, 2, 0}}};
  for (const auto& c : cases) {
    // A new session for each case, because every row starts from the untouched list 0, 1, 2.
    Session session(ScenarioFrom(kRoom));
    AutoObject level(AutoObject(session.App()).read("Level"));
    std::int32_t s = 1, f = 0, vertex = c.vertex;
    AutoObject surface(level.call("GetSurface", ByRef(s), ByRef(f)));
    surface.call("InsertVertex", c.position, ByRef(vertex));
    std::vector<std::int32_t> refs;
    for (const SurfaceVertex& v : session.level().sectors[1].surfaces[0].vertices)
      refs.push_back(v.vertex);
    EXPECT_EQ(refs, c.after) << "position " << c.position;
    // The attributes of the position address the reference just inserted.
    double u = 0.75, v = 0.5;
    // Attributes are addressed by position too, so they have to move along with the references
    // when one is inserted.
    surface.call("SetVertexUV", c.position, ByRef(u), ByRef(v));
    EXPECT_EQ(session.level().sectors[1].surfaces[0].vertices[c.position].uv[0], 0.75);
  }
}

// With three references the positions 0 to 3 are valid for inserting, so 4 is the first one
// refused, one later than when reading.
TEST_F(LevelObjectsTest, InsertVertexRefusesPositionsPastTheEndAndUnknownVertices) {
  AutoObject surface = GetSurface(1, 0);
  std::int32_t vertex = 0;
  EXPECT_EQ(FailureOf([&] { surface.call("InsertVertex", 4, ByRef(vertex)); }),
            "EOleException: Vertex position 4 out of range for surface 0 of sector 1");
  EXPECT_EQ(FailureOf([&] { surface.call("InsertVertex", -1, ByRef(vertex)); }),
            "EOleException: Vertex position -1 out of range for surface 0 of sector 1");
  // The position is now valid and the vertex is not: sector 1 has vertices 0 to 2. The message
  // therefore speaks of a vertex index and names the sector alone.
  vertex = 3;
  EXPECT_EQ(FailureOf([&] { surface.call("InsertVertex", 0, ByRef(vertex)); }),
            "EOleException: Vertex index 3 out of range for sector 1");
  // None of the three refused calls may have inserted anything.
  EXPECT_EQ(session_.level().sectors[1].surfaces[0].vertices.size(), 3u);
}

TEST_F(LevelObjectsTest, ThingPositionOrientationAndValues) {
  AutoObject thing = GetThing(0);
  double x = 0, y = 0, z = 0;
  thing.call("GetXYZ", ByRef(x), ByRef(y), ByRef(z));
  EXPECT_EQ((Vec3{x, y, z}), (Vec3{1, 2, 3}));
  thing.call("GetOrient", ByRef(x), ByRef(y), ByRef(z));
  EXPECT_EQ((Vec3{x, y, z}), (Vec3{0, 90, 0}));
  EXPECT_EQ(thing.read("NValues"), Variant(2));
  // Filled beforehand so that a call which left the cells alone would be noticed.
  std::string name = "?", text = "?";
  thing.call("GetValue", 0, ByRef(name), ByRef(text));
  EXPECT_EQ(name, "frame");
  EXPECT_EQ(text, "(1/2/3:0/90/0)");

  GetLevel().read("AddThing");
  AutoObject copy = GetThing(1);
  x = -4, y = 5, z = 6;
  copy.call("SetXYZ", ByRef(x), ByRef(y), ByRef(z));
  // The cells go in reversed, which makes the orientation (6, 5, -4) differ from the position (-4,
  // 5, 6); mixing up the two fields would show.
  copy.call("SetOrient", ByRef(z), ByRef(y), ByRef(x));
  copy.call("AddValue", ByRef(name), ByRef(text));
  // An empty text is a value like any other: the pair is kept, after the first one, and not
  // dropped.
  name = "other", text = "";
  copy.call("AddValue", ByRef(name), ByRef(text));
  const Thing& model = session_.level().things[1];
  EXPECT_EQ(model.position, (Vec3{-4, 5, 6}));
  EXPECT_EQ(model.orient, (Vec3{6, 5, -4}));
  using Value = std::pair<std::string, std::string>;
  EXPECT_THAT(model.values, ElementsAre(Value{"frame", "(1/2/3:0/90/0)"}, Value{"other", ""}));
}

TEST_F(LevelObjectsTest, LightPositionIntensityAndColour) {
  AutoObject light = GetLight(0);
  double a = 0, b = 0, c = 0;
  light.call("GetXYZ", ByRef(a), ByRef(b), ByRef(c));
  EXPECT_EQ((Vec3{a, b, c}), (Vec3{4, 1, 0}));
  light.call("GetIntensity", ByRef(a), ByRef(b));
  EXPECT_EQ((std::array{a, b}), (std::array{1.5, 2.5}));
  light.call("GetRGB", ByRef(a), ByRef(b), ByRef(c));
  EXPECT_EQ((std::array{a, b, c}), (std::array{1.0, 0.5, 0.25}));

  GetLevel().read("AddLight");
  AutoObject copy = GetLight(1);
  // After GetRGB the cells hold 1.0, 0.5 and 0.25. Reversed they become the new light's colour,
  // and the second and first become its intensity, 0.5 and 1.0.
  copy.call("SetRGB", ByRef(c), ByRef(b), ByRef(a));
  copy.call("SetIntensity", ByRef(b), ByRef(a));
  // Must come after the two calls above, which still need the 1.0 in this cell.
  a = -4;
  copy.call("SetXYZ", ByRef(a), ByRef(b), ByRef(c));
  const Light& model = session_.level().lights[1];
  EXPECT_EQ(model.rgb, (std::array{0.25, 0.5, 1.0}));
  EXPECT_EQ(model.intensity, (std::array{0.5, 1.0}));
  EXPECT_EQ(model.position, (Vec3{-4, 0.5, 0.25}));
}

// Every property that the plug-in copies unchanged, with the scenario field
// that holds it.
struct CopiedProperty {
  const char* object;
  const char* member;
  // Gives the stored variant itself, so the test can compare the model directly with what was
  // written through the object.
  std::function<Variant&(Level&)> field;
};

// Each accessor must point at the object that the test below opens for its name: sector 0, its
// surface 0, thing 0 or light 0. The return type is spelled out because a lambda would otherwise
// return a copy and not a reference.
const CopiedProperty kCopiedProperties[] = {
    {"Sector", "Flags", [](Level& l) -> Variant& { return l.sectors[0].flags; }},
    {"Sector", "Ambient", [](Level& l) -> Variant& { return l.sectors[0].ambient; }},
    {"Sector", "ExtraLight", [](Level& l) -> Variant& { return l.sectors[0].extra_light; }},
    {"Sector", "ColorMap", [](Level& l) -> Variant& { return l.sectors[0].color_map; }},
    {"Sector", "Sound", [](Level& l) -> Variant& { return l.sectors[0].sound; }},
    {"Sector", "Volume", [](Level& l) -> Variant& { return l.sectors[0].volume; }},
    {"Sector", "Layer", [](Level& l) -> Variant& { return l.sectors[0].layer; }},
    {"Surface", "Material", [](Level& l) -> Variant& { return l.sectors[0].surfaces[0].material; }},
    {"Surface", "ExtraLight",
     [](Level& l) -> Variant& { return l.sectors[0].surfaces[0].extra_light; }},
    {"Surface", "TXScale", [](Level& l) -> Variant& { return l.sectors[0].surfaces[0].tx_scale; }},
    {"Thing", "Template", [](Level& l) -> Variant& { return l.things[0].template_name; }},
    {"Thing", "Layer", [](Level& l) -> Variant& { return l.things[0].layer; }},
    {"Light", "Range", [](Level& l) -> Variant& { return l.lights[0].range; }},
    {"Light", "Flags", [](Level& l) -> Variant& { return l.lights[0].flags; }},
    {"Light", "Layer", [](Level& l) -> Variant& { return l.lights[0].layer; }},
};

TEST_F(LevelObjectsTest, AnyPropertiesKeepTheTypeOfWhatIsWritten) {
  // Values that a conversion on the way would change: 1LL << 40 does not fit in 32 bits,
  // Currency(8500) is 0.85 but not a double, and null differs from the empty variant.
  const Variant values[] = {Variant::R4(1.5f), Variant::Currency(8500),
                            Variant("text"),   Variant::I8(1LL << 40),
                            Variant::Null(),   Variant(),
                            Variant(true),     Variant::Date(45000.25),
                            Variant::UI1(200), Variant(-3),
                            Variant(0.1)};
  for (const CopiedProperty& p : kCopiedProperties) {
    // A name that is none of the first three falls through to the light, so a row for another kind
    // of object needs a branch here.
    AutoObject object = std::string(p.object) == "Sector"    ? GetSector(0)
                        : std::string(p.object) == "Surface" ? GetSurface(0, 0)
                        : std::string(p.object) == "Thing"   ? GetThing(0)
                                                             : GetLight(0);
    for (const Variant& value : values) {
      object.write(p.member, value);
      const std::string what = std::string(p.object) + "." + p.member + " " + host::Describe(value);
      // Checked twice, through the object and in the model. Reading back alone would miss a value
      // that is stored in another type and turned back when read.
      EXPECT_EQ(object.read(p.member), value) << what;
      EXPECT_EQ(p.field(session_.level()), value) << what;
    }
  }
}

// Compares the whole scenario as text, so a change anywhere in what a snapshot holds would be
// noticed, not just one in the object updated.
TEST_F(LevelObjectsTest, UpdateChangesNothing) {
  const std::string before = JsonText(ScenarioToJson(session_.Snapshot()));
  GetSector(0).call("Update");
  GetSurface(0, 0).call("Update");
  GetThing(0).call("Update");
  GetLight(0).call("Update");
  EXPECT_EQ(JsonText(ScenarioToJson(session_.Snapshot())), before);
}

}  // namespace
}  // namespace standin::testing
