// Arguments as an automation server takes them: inputs converted, outputs
// written into the caller's cells in the cells' types, wrong counts, types
// and forms refused with their statuses.
#include "standin/objects/arguments.h"

#include <vector>

#include "standin/objects/host_object.h"
#include "standin_fixture.h"

namespace standin::testing {
namespace {

using host::Arg;
using host::CallForm;
using host::Passing;
using host::Variant;

class ArgumentsTest : public SessionTest {
 protected:
  // Invokes a member of `object` directly, with hand-made arguments.
  Variant Invoke(const host::ObjectRef& object, std::string_view member, CallForm form,
                 std::vector<Arg>& args) {
    host::MemberId id = 0;
    EXPECT_TRUE(object->Lookup(member, id)) << member;
    return object->Invoke(id, form, args);
  }
  host::ObjectRef SectorRef(std::int32_t index) { return GetSector(index).ref(); }
};

TEST_F(ArgumentsTest, OutputsTakeTheTypeOfTheCallersCell) {
  // Sector 0's tint is 0.5, 0.25, 1.0.
  const struct {
    Arg cell;
    Variant out;
  } cases[] = {
      {{Variant(0.0), Passing::ByRef}, Variant(0.25)},
      {{Variant(0), Passing::ByRef}, Variant(0)},  // 0.25 rounded to an integer
      {{Variant(7), Passing::ByRef}, Variant(0)},
      {{Variant(""), Passing::ByRef}, Variant("0.25")},
      {{Variant("x"), Passing::ByRefAny}, Variant(0.25)},
      {{Variant(), Passing::ByRefAny}, Variant(0.25)},
  };
  for (const auto& c : cases) {
    std::vector<Arg> args = {
        {Variant(0.0), Passing::ByRef}, c.cell, {Variant(0.0), Passing::ByRef}};
    Invoke(SectorRef(0), "GetTint", CallForm::Call, args);
    EXPECT_EQ(args[1].value, c.out) << host::Describe(c.cell.value);
    EXPECT_EQ(args[0].value, Variant(0.5));
  }
}

TEST_F(ArgumentsTest, TextOutputsIntoNumberCellsAreConvertedOrRefused) {
  host::ObjectRef thing = GetThing(0).ref();
  // Value 1 of thing 0 is "other" = "7".
  std::vector<Arg> args = {
      {Variant(1)}, {Variant(""), Passing::ByRef}, {Variant(0), Passing::ByRef}};
  Invoke(thing, "GetValue", CallForm::Call, args);
  EXPECT_EQ(args[1].value, Variant("other"));
  EXPECT_EQ(args[2].value, Variant(7));

  args = {{Variant(1)}, {Variant(0), Passing::ByRef}, {Variant(0), Passing::ByRef}};
  EXPECT_EQ(StatusOf([&] { Invoke(thing, "GetValue", CallForm::Call, args); }),
            host::kStatusTypeMismatch);
  EXPECT_EQ(args[1].value, Variant(0)) << "a refused call leaves every cell as it was";
  EXPECT_EQ(args[2].value, Variant(0));
}

TEST_F(ArgumentsTest, AnOutputPassedByValueIsATypeMismatchAndWritesNothing) {
  std::vector<Arg> args = {
      {Variant(0.0), Passing::ByRef}, {Variant(0.0), Passing::ByRef}, {Variant(0.0)}};
  EXPECT_EQ(StatusOf([&] { Invoke(SectorRef(0), "GetTint", CallForm::Call, args); }),
            host::kStatusTypeMismatch);
  EXPECT_EQ(args[0].value, Variant(0.0));
}

TEST_F(ArgumentsTest, InputsAcceptNumbersAndTextByValueOrByReference) {
  const struct {
    Arg index;
    bool accepted;
  } cases[] = {
      {{Variant(1)}, true},
      {{Variant(1), Passing::ByRef}, true},
      {{Variant(1.4)}, true},
      {{Variant(0.5)}, false},  // halves to even: sector 0, not 1
      {{Variant("1")}, true},
      {{Variant(" 1 "), Passing::ByRef}, true},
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
  for (const Variant& value : {Variant("one"), Variant::Null(), Variant(level), Variant(1e12)}) {
    std::vector<Arg> args = {{value}};
    EXPECT_EQ(StatusOf([&] { Invoke(level, "GetSector", CallForm::Call, args); }),
              host::kStatusTypeMismatch)
        << host::Describe(value);
  }
  std::vector<Arg> args = {{Variant(level)}};
  EXPECT_EQ(StatusOf([&] { Invoke(SectorRef(0), "Flags", CallForm::Write, args); }),
            host::kStatusTypeMismatch)
      << "an object is no property value";
}

TEST_F(ArgumentsTest, WrongArgumentCountsAndFormsAreRefusedWithTheirStatuses) {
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
  for (const auto& c : cases) {
    std::vector<Arg> args(c.count, Arg{Variant(0.0), Passing::ByRef});
    EXPECT_EQ(StatusOf([&] { Invoke(SectorRef(0), c.member, c.form, args); }), c.status)
        << c.member << " " << host::CallFormName(c.form) << " with " << c.count;
  }
  // A method without arguments may be read or called.
  std::vector<Arg> none;
  EXPECT_EQ(Invoke(SectorRef(0), "AddSurface", CallForm::Call, none), Variant(2));
  EXPECT_EQ(Invoke(SectorRef(0), "AddSurface", CallForm::Read, none), Variant(3));
}

TEST_F(ArgumentsTest, AFailedStatusCarriesTheSystemText) {
  std::vector<Arg> args = {{Variant("x")}};
  EXPECT_EQ(FailureOf([&] { Invoke(GetLevel().ref(), "GetSector", CallForm::Call, args); }),
            "EOleSysError: Type mismatch.");
  args.clear();
  EXPECT_EQ(FailureOf([&] { Invoke(GetLevel().ref(), "GetSector", CallForm::Call, args); }),
            "EOleSysError: Invalid number of parameters.");
}

TEST_F(ArgumentsTest, NamesAreLookedUpIgnoringCaseAndUnknownNamesAreNotFound) {
  host::ObjectRef sector = SectorRef(0);
  host::MemberId lower = 0, exact = 0;
  EXPECT_TRUE(sector->Lookup("nvertices", lower));
  EXPECT_TRUE(sector->Lookup("NVertices", exact));
  EXPECT_EQ(lower, exact);
  host::MemberId id = 0;
  EXPECT_FALSE(sector->Lookup("NVertice", id));
  EXPECT_FALSE(sector->Lookup("", id));
  EXPECT_EQ(FailureOf([&] { GetSector(0).read("Vertices"); }),
            "EOleError: Method 'Vertices' not supported by automation object");
  std::vector<Arg> none;
  EXPECT_EQ(StatusOf([&] { sector->Invoke(999, CallForm::Read, none); }),
            static_cast<std::int32_t>(0x80020003));
}

TEST_F(ArgumentsTest, TextInputsTakeNumbersAsText) {
  host::AutoObject app = App();
  app.call("StartUndo", 12);
  app.call("StartUndo", Variant(2.5));
  app.call("StartUndo", Variant::Currency(8500));
  ASSERT_EQ(session_.state().undo.size(), 3u);
  EXPECT_EQ(session_.state().undo[0].name, "12");
  EXPECT_EQ(session_.state().undo[1].name, "2.5");
  EXPECT_EQ(session_.state().undo[2].name, "0.85");
  EXPECT_EQ(StatusOf([&] { app.call("StartUndo", Variant::Null()); }), host::kStatusTypeMismatch);
}

TEST_F(ArgumentsTest, ObjectsOfAClosedSessionFailAsAVanishedServer) {
  auto session = std::make_unique<Session>(ScenarioFrom(kRoom));
  host::AutoObject app(session->App());
  host::AutoObject level = app.read("Level");
  session.reset();
  EXPECT_EQ(StatusOf([&] { level.read("AddSector"); }), host::kStatusServerUnavailable);
  EXPECT_EQ(StatusOf([&] { app.read("Version"); }), host::kStatusServerUnavailable);
}

}  // namespace
}  // namespace standin::testing
