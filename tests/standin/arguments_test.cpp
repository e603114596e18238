// Arguments as an automation server takes them: inputs converted, outputs
// written into the caller's cells in the cells' types, wrong counts, types
// and forms refused with their statuses.
#include "standin/objects/arguments.h"

#include <functional>
#include <vector>

#include "standin/objects/host_object.h"
#include "tests/standin/session_fixture.h"

namespace standin::testing {
namespace {

using host::Arg;
using host::CallForm;
using host::Passing;
using host::Variant;

// Goes past the AutoObject wrapper used elsewhere in these tests and hands Arg lists straight to
// an object's Lookup and Invoke. That lets a test choose how each argument is passed and look at
// the cells afterwards.
class ArgumentsTest : public SessionTest {
 protected:
  // Invokes a member of `object` directly, with hand-made arguments.
  Variant Invoke(const host::ObjectRef& object, std::string_view member, CallForm form,
                 std::vector<Arg>& args) {
    // The lookup check does not stop the test, so after a failed lookup Invoke still runs with
    // whatever id holds. The list is taken by reference because outputs are written into its cells
    // and the caller compares them after the call.
    host::MemberId id = 0;
    EXPECT_TRUE(object->Lookup(member, id)) << member;
    return object->Invoke(id, form, args);
  }
  host::ObjectRef SectorRef(std::int32_t index) { return GetSector(index).ref(); }
};

// A by-reference parameter takes a cell of its own type only, as the
// system's dispatch of a type library requires: GetTint's are double*.
TEST_F(ArgumentsTest, OutputsGoOnlyIntoCellsOfTheDeclaredType) {
  // Sector 0's tint is 0.5, 0.25, 1.0.
  const struct {
    // The cell under test; it becomes the second of GetTint's three arguments.
    Arg cell;
    bool accepted;
  } cases[] = {
      {{Variant(0.0), Passing::ByRef}, true},     {{Variant(0), Passing::ByRef}, false},
      {{Variant(""), Passing::ByRef}, false},     {{Variant::Currency(0), Passing::ByRef}, false},
      {{Variant("x"), Passing::ByRefAny}, false}, {{Variant(), Passing::ByRefAny}, false},
  };
  // The cell under test sits between two good double cells. The one before it shows whether
  // anything was written before the refusal.
  for (const auto& c : cases) {
    std::vector<Arg> args = {
        {Variant(0.0), Passing::ByRef}, c.cell, {Variant(0.0), Passing::ByRef}};
    if (c.accepted) {
      Invoke(SectorRef(0), "GetTint", CallForm::Call, args);
      // The middle cell gets the second component of the tint, 0.25, so outputs land by position.
      EXPECT_EQ(args[1].value, Variant(0.25));
      EXPECT_EQ(args[0].value, Variant(0.5));
    } else {
      EXPECT_EQ(StatusOf([&] { Invoke(SectorRef(0), "GetTint", CallForm::Call, args); }),
                host::kStatusTypeMismatch)
          << host::Describe(c.cell.value);
      // Had the outputs been written one by one as they were checked, this cell would hold 0.5 by
      // now. All cells must therefore be checked before the first is written.
      EXPECT_EQ(args[0].value, Variant(0.0)) << "a refused call writes no cell";
      EXPECT_EQ(args[1].value, c.cell.value);
    }
  }
}

TEST_F(ArgumentsTest, TextOutputsGoOnlyIntoTextCells) {
  host::ObjectRef thing = GetThing(0).ref();
  // Value 1 of thing 0 is "other" = "7".
  std::vector<Arg> args = {
      {Variant(1)}, {Variant(""), Passing::ByRef}, {Variant(""), Passing::ByRef}};
  // Inputs and outputs share one list: the index goes in by value as the first argument, and the
  // name and text come back in the second and third.
  Invoke(thing, "GetValue", CallForm::Call, args);
  EXPECT_EQ(args[1].value, Variant("other"));
  EXPECT_EQ(args[2].value, Variant("7"));

  // Here the wrong cell is the last one. The name cell before it is a good one and would read
  // "other" if writing began before every cell was checked.
  args = {{Variant(1)}, {Variant(""), Passing::ByRef}, {Variant(0), Passing::ByRef}};
  EXPECT_EQ(StatusOf([&] { Invoke(thing, "GetValue", CallForm::Call, args); }),
            host::kStatusTypeMismatch);
  EXPECT_EQ(args[1].value, Variant("")) << "a refused call leaves every cell as it was";
  EXPECT_EQ(args[2].value, Variant(0));
}

// The third Arg names no passing and so counts as by value. The first two cells are good, which
// shows again that the refusal comes before any writing.
TEST_F(ArgumentsTest, AnOutputPassedByValueIsATypeMismatchAndWritesNothing) {
  std::vector<Arg> args = {
      {Variant(0.0), Passing::ByRef}, {Variant(0.0), Passing::ByRef}, {Variant(0.0)}};
  EXPECT_EQ(StatusOf([&] { Invoke(SectorRef(0), "GetTint", CallForm::Call, args); }),
            host::kStatusTypeMismatch);
  EXPECT_EQ(args[0].value, Variant(0.0));
}

// By value an index is converted: 1.4 rounds to 1, the text " 1 " is read despite its blanks, and
// Currency(10000) is 1 because currency counts ten-thousandths. By reference no conversion takes
// place, so even 1.0 is refused.
TEST_F(ArgumentsTest, InputsAcceptNumbersAndTextByValueAndTheirOwnTypeByReference) {
  const struct {
    Arg index;
    // True means that the call handed back sector 1, not merely that it succeeded: 0.5 converts
    // without error but yields sector 0, which counts as not accepted here.
    bool accepted;
  } cases[] = {
      {{Variant(1)}, true},
      {{Variant(1), Passing::ByRef}, true},
      {{Variant(1.4)}, true},
      {{Variant(0.5)}, false},  // halves to even: sector 0, not 1
      {{Variant("1")}, true},
      {{Variant(" 1 ")}, true},
      // GetSector's index is a long*: by reference it must be an integer.
      {{Variant(" 1 "), Passing::ByRef}, false},
      {{Variant(1.0), Passing::ByRef}, false},
      {{Variant::Currency(10000)}, true},
      {{Variant::I8(1)}, true},
      {{Variant(true)}, false},  // -1 names no sector
      {{Variant("one")}, false},
      {{Variant::Null()}, false},
  };
  for (const auto& c : cases) {
    std::vector<Arg> args = {c.index};
    host::ObjectRef level = GetLevel().ref();
    bool accepted = true;
    // Both kinds of failure end here as not accepted: a value that does not convert, and one such
    // as true that converts to -1 and is then out of range. The label check below sorts out calls
    // that succeed with another sector.
    try {
      const Variant sector = Invoke(level, "GetSector", CallForm::Call, args);
      accepted = sector.type() == host::VarType::Object &&
                 dynamic_cast<HostObject&>(*sector.object()).label() == "Sector[1]";
    } catch (const platform::Error&) {
      accepted = false;
    }
    EXPECT_EQ(accepted, c.accepted) << host::Describe(c.index.value);
  }
}

TEST_F(ArgumentsTest, ValuesThatDoNotConvertAreATypeMismatch) {
  host::ObjectRef level = GetLevel().ref();
  // Four ways to fail conversion: text that is no number, null, an object, and 1e12, which is
  // beyond the 2147483647 that a 32-bit index can hold. An index that converts but names no sector
  // fails differently, as a host exception with a description.
  for (const Variant& value : {Variant("one"), Variant::Null(), Variant(level), Variant(1e12)}) {
    std::vector<Arg> args = {{value}};
    EXPECT_EQ(StatusOf([&] { Invoke(level, "GetSector", CallForm::Call, args); }),
              host::kStatusTypeMismatch)
        << host::Describe(value);
  }
  // Flags keeps text, null and numbers of many types as they come, yet it still refuses an object.
  std::vector<Arg> args = {{Variant(level)}};
  EXPECT_EQ(StatusOf([&] { Invoke(SectorRef(0), "Flags", CallForm::Write, args); }),
            host::kStatusTypeMismatch)
      << "an object is no property value";
}

TEST_F(ArgumentsTest, WrongArgumentCountsAndFormsAreRefusedWithTheirStatuses) {
  // The literal does not fit a signed 32-bit integer, so it is cast; the status compares as the
  // negative number -2147352573.
  constexpr std::int32_t kMemberNotFound = static_cast<std::int32_t>(0x80020003);
  const struct {
    const char* member;
    CallForm form;
    std::size_t count;
    std::int32_t status;
  } cases[] = {
      {"NVertices", CallForm::Read, 1, host::kStatusBadParamCount},
      {"NVertices", CallForm::Call, 0, kMemberNotFound},   // a property is not a method
      {"NVertices", CallForm::Write, 1, kMemberNotFound},  // read-only
      {"Flags", CallForm::Write, 2, host::kStatusBadParamCount},
      {"Flags", CallForm::Write, 0, host::kStatusBadParamCount},
      {"GetVertex", CallForm::Call, 3, host::kStatusBadParamCount},
      {"GetVertex", CallForm::Read, 0, host::kStatusBadParamCount},
      {"GetVertex", CallForm::Write, 1, kMemberNotFound},
      {"AddSurface", CallForm::Call, 1, host::kStatusBadParamCount},
  };
  // The rows separate two refusals. A form the member does not have gives "member not found" even
  // with a fitting count, as in writing NVertices with one value. A form it has gives the bad
  // count status, as in GetVertex called with three of its four arguments. Reading GetVertex
  // counts as a call without arguments, so it fails on the count.
  for (const auto& c : cases) {
    std::vector<Arg> args(c.count, Arg{Variant(0.0), Passing::ByRef});
    EXPECT_EQ(StatusOf([&] { Invoke(SectorRef(0), c.member, c.form, args); }), c.status)
        << c.member << " " << host::CallFormName(c.form) << " with " << c.count;
  }
  // A method without arguments may be read or called.
  std::vector<Arg> none;
  // Sector 0 starts with two surfaces, so the new ones get indices 2 and 3. The first answer also
  // shows that the refused AddSurface call above added nothing.
  EXPECT_EQ(Invoke(SectorRef(0), "AddSurface", CallForm::Call, none), Variant(2));
  EXPECT_EQ(Invoke(SectorRef(0), "AddSurface", CallForm::Read, none), Variant(3));
}

TEST_F(ArgumentsTest, AFailedStatusCarriesTheSystemText) {
  // One argument is the right count, so this call gets as far as converting the text and fails
  // there. The emptied list below fails on the count instead.
  std::vector<Arg> args = {{Variant("x")}};
  EXPECT_EQ(FailureOf([&] { Invoke(GetLevel().ref(), "GetSector", CallForm::Call, args); }),
            "EOleSysError: Type mismatch.");
  args.clear();
  EXPECT_EQ(FailureOf([&] { Invoke(GetLevel().ref(), "GetSector", CallForm::Call, args); }),
            "EOleSysError: Invalid number of parameters.");
}

// Lookup compares whole names: "NVertice" is not found although a member's name begins with it,
// and neither is the empty name.
TEST_F(ArgumentsTest, NamesAreLookedUpIgnoringCaseAndUnknownNamesAreNotFound) {
  host::ObjectRef sector = SectorRef(0);
  host::MemberId lower = 0, exact = 0;
  EXPECT_TRUE(sector->Lookup("nvertices", lower));
  EXPECT_TRUE(sector->Lookup("NVertices", exact));
  EXPECT_EQ(lower, exact);
  host::MemberId id = 0;
  EXPECT_FALSE(sector->Lookup("NVertice", id));
  EXPECT_FALSE(sector->Lookup("", id));
  // A name that is not found fails in the caller's wrapper as EOleError, a different class from
  // the EOleSysError of a failed status.
  EXPECT_EQ(FailureOf([&] { GetSector(0).read("Vertices"); }),
            "EOleError: Method 'Vertices' not supported by automation object");
  std::vector<Arg> none;
  // Invoke can be reached without a lookup, so the object itself has to refuse an id that belongs
  // to none of its members.
  EXPECT_EQ(StatusOf([&] { sector->Invoke(999, CallForm::Read, none); }),
            static_cast<std::int32_t>(0x80020003));
}

// Each StartUndo appends an undo entry named after its argument, which makes the converted text
// visible. Currency(8500) is 8500 / 10000 and reads "0.85", without trailing zeros. Null has no
// text form here and is refused.
TEST_F(ArgumentsTest, TextInputsTakeNumbersAsText) {
  host::AutoObject app = App();
  app.call("StartUndo", 12);
  app.call("StartUndo", Variant(2.5));
  app.call("StartUndo", Variant::Currency(8500));
  // Stops the test if an entry is missing, since the lines below index the list.
  ASSERT_EQ(session_.state().undo.size(), 3u);
  EXPECT_EQ(session_.state().undo[0].name, "12");
  EXPECT_EQ(session_.state().undo[1].name, "2.5");
  EXPECT_EQ(session_.state().undo[2].name, "0.85");
  EXPECT_EQ(StatusOf([&] { app.call("StartUndo", Variant::Null()); }), host::kStatusTypeMismatch);
}

TEST_F(ArgumentsTest, ObjectsOfAClosedSessionFailAsAVanishedServer) {
  // A session of its own rather than the fixture's, so that it can be destroyed while app and
  // level still hold their objects. Both must be fetched before the reset; the calls after it must
  // fail with a status instead of touching the session that is gone.
  auto session = std::make_unique<Session>(ScenarioFrom(kRoom));
  host::AutoObject app(session->App());
  host::AutoObject level = app.read("Level");
  session.reset();
  EXPECT_EQ(StatusOf([&] { level.read("AddSector"); }), host::kStatusServerUnavailable);
  EXPECT_EQ(StatusOf([&] { app.read("Version"); }), host::kStatusServerUnavailable);
}

// The calls that the system's dispatch of the host's type library refuses
// (a by-reference argument of another type than declared, an object put
// into a property that is no value of any type) are refused here too, so
// that a run in process or over the local socket catches the same mistakes
// as one through COM. The same calls through both COM dispatches:
// tests/windows/system_dispatch_test.cpp.
TEST_F(ArgumentsTest, CallsThatTheSystemsDispatchRefusesAreRefused) {
  constexpr std::int32_t kMemberNotFound = host::kStatusMemberNotFound;
  constexpr std::int32_t kTypeMismatch = host::kStatusTypeMismatch;
  using host::ByRef;
  const struct {
    const char* name;
    // Each call is a function so that it runs in the loop below, with fresh cells of its own, and
    // not while the table is built.
    std::function<void()> call;
    std::int32_t status;  // 0: taken
  } cases[] = {
      {"integer outputs given doubles",
       [&] {
         double sector = 0, surface = 0;
         App().call("GetCurSF", ByRef(sector), ByRef(surface));
       },
       kTypeMismatch},
      {"integer index by reference given a double",
       [&] {
         // By value 1.0 would do as an index; it is the double cell that is refused.
         double index = 1;
         GetLevel().call("GetSector", ByRef(index));
       },
       kTypeMismatch},
      {"double outputs given integers",
       [&] {
         std::int32_t r = 0, g = 0, b = 0;
         GetSector(0).call("GetTint", ByRef(r), ByRef(g), ByRef(b));
       },
       kTypeMismatch},
      {"double inputs given by value", [&] { GetLight(0).call("SetXYZ", 1.0, 2.0, 3.0); }, 0},
      {"text outputs given integers",
       [&] {
         std::int32_t name = 0, text = 0;
         GetThing(0).call("GetValue", 0, ByRef(name), ByRef(text));
       },
       kTypeMismatch},
      {"text inputs by reference given variants",
       [&] {
         // Both cells hold text, but they are variant cells and not text cells, and that decides
         // it.
         Variant name("Frame"), text("(1/2/3:0)");
         GetThing(0).call("AddValue", ByRef(name), ByRef(text));
       },
       kTypeMismatch},
      {"integer written by reference given a double",
       [&] {
         double thing = 0;
         App().write("CurTH", ByRef(thing));
       },
       kTypeMismatch},
      {"index of either passing as it comes",
       [&] {
         // GetVertex takes its index from a double cell, unlike GetSector above, so the rule
         // depends on how each parameter is declared and does not hold for all indices.
         double vertex = 0, x = 0, y = 0, z = 0;
         GetSector(0).call("GetVertex", ByRef(vertex), ByRef(x), ByRef(y), ByRef(z));
       },
       0},
      {"property called as method", [&] { GetSector(0).call("NVertices"); }, kMemberNotFound},
      {"read-only property written", [&] { App().write("Version", 1); }, kMemberNotFound},
      {"method written", [&] { GetSurface(0, 0).write("Update", 1); }, kMemberNotFound},
      {"integer property put an object", [&] { App().write("MapMode", GetLevel().ref()); },
       kMemberNotFound},
      {"method read without its arguments", [&] { App().read("NMultiSelected"); },
       host::kStatusBadParamCount},
  };
  for (const auto& c : cases) {
    // Compares the status alone. A row with status 0 expects the call to go through.
    EXPECT_EQ(StatusOf(c.call), c.status) << c.name;
  }
}

}  // namespace
}  // namespace standin::testing
