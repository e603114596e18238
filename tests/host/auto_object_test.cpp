/*
 * Tests member calls by name through AutoObject against fake host objects in the same process. A
 * test adds handlers to a fake, calls them through a reference, and then reads what the fake
 * recorded: the lookups of names, and the invocations with their form and arguments. Ids once
 * found stay with the object, or with a table that objects share, and not with the reference, so
 * the expected lookups depend on the order of calls within a test. Naive late binding and the
 * class table reach beyond one object, so a test that changes them puts them back.
 */
#include "host/auto_object.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness/fake_object.h"
#include "host/class_table.h"
#include "host/dispatch.h"
#include "platform/error.h"
#include "platform/report.h"

namespace host {
namespace {

// The test's host objects keep every lookup and invocation.
class FakeObject : public harness::FakeObject {
 public:
  FakeObject() { record = true; }
};

Variant Nothing(CallForm, std::span<Arg>) { return {}; }

// Catches by Kind and then compares the kind's name as well, because the default Kind is the base
// class and would accept any derived error. An error outside Kind passes through and fails the
// test in GoogleTest.
template <class Kind = platform::Error, class F>
void ExpectError(F&& f, const std::string& kind, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no error, expected " << kind << " " << message;
  } catch (const Kind& error) {
    EXPECT_EQ(error.kind(), kind);
    EXPECT_EQ(error.message(), message);
  }
}

// GoogleTest builds a new fixture for each test, so the recorded lists start empty. fake_ must
// stay declared before object_, which is initialised from it.
class AutoObjectTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeObject> fake_ = std::make_shared<FakeObject>();
  AutoObject object_{ObjectRef(fake_)};
};

// The handler overwrites its argument cells, and the new values are carried back into the caller's
// variables: 21 returns as 42, 2.5 as -2.5. The Variant leaves as text and may return as a
// currency.
TEST_F(AutoObjectTest, ByReferenceVariablesCarryTheHostsOutputsBack) {
  fake_->Add("Change", [](CallForm, std::span<Arg> args) {
    args[0].value = Variant(static_cast<std::int32_t>(args[0].value.signed_value() * 2));
    args[1].value = Variant(-args[1].value.real());
    args[2].value = Variant(args[2].value.text() + " and more");
    args[3].value = Variant::Currency(8500);  // any type may come back
    return Variant(7);
  });
  std::int32_t number = 21;
  double real = 2.5;
  std::string text = "text";
  Variant any("was text");
  const Variant result =
      object_.call("Change", ByRef(number), ByRef(real), ByRef(text), ByRef(any));
  EXPECT_EQ(result, Variant(7));
  EXPECT_EQ(number, 42);
  EXPECT_EQ(real, -2.5);
  EXPECT_EQ(text, "text and more");
  EXPECT_EQ(any, Variant::Currency(8500));

  ASSERT_EQ(fake_->invocations.size(), 1u);
  // The record holds the arguments as they went in, so it still shows 21 and 2.5 although the
  // handler has replaced them with 42 and -2.5.
  const auto& args = fake_->invocations[0].args;
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0].value, Variant(21));
  EXPECT_EQ(args[0].passing, Passing::ByRef);
  EXPECT_EQ(args[1].value, Variant(2.5));
  EXPECT_EQ(args[1].passing, Passing::ByRef);
  EXPECT_EQ(args[2].value, Variant("text"));
  EXPECT_EQ(args[2].passing, Passing::ByRef);
  EXPECT_EQ(args[3].value, Variant("was text"));
  // A Variant has a passing mode of its own because its type may change during the call; the typed
  // variables above go as ByRef.
  EXPECT_EQ(args[3].passing, Passing::ByRefAny);
}

TEST_F(AutoObjectTest, ValuesPassByValueInTheirNaturalTypes) {
  fake_->Add("Take", Nothing);
  const std::string name = "name";
  object_.call("Take", 3, 2.5, "Twinfold", name, Variant::R4(1.5f));
  ASSERT_EQ(fake_->invocations.size(), 1u);
  const auto& args = fake_->invocations[0].args;
  const Variant expected[] = {Variant(3), Variant(2.5), Variant("Twinfold"), Variant("name"),
                              Variant::R4(1.5f)};
  ASSERT_EQ(args.size(), std::size(expected));
  for (std::size_t i = 0; i < args.size(); ++i) {
    EXPECT_EQ(args[i].value, expected[i]) << i;
    EXPECT_EQ(args[i].passing, Passing::ByValue) << i;
  }
}

TEST_F(AutoObjectTest, ReadCallAndWriteUseTheirForms) {
  // MapMode answers 3 under the Read form alone, so getting 3 from read() shows that this form
  // reached the handler.
  fake_->Add("MapMode", [](CallForm form, std::span<Arg>) {
    return form == CallForm::Read ? Variant(3) : Variant();
  });
  fake_->Add("CurTH", Nothing);
  fake_->Add("SendKey", [](CallForm, std::span<Arg>) { return Variant(1); });
  EXPECT_EQ(object_.read("MapMode"), Variant(3));
  object_.call("MapMode");
  object_.write("MapMode", 5);
  std::int32_t index = 9;
  object_.write("CurTH", ByRef(index));
  object_.perform("SendKey", 0, 65);

  const auto& calls = fake_->invocations;
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].form, CallForm::Read);
  EXPECT_TRUE(calls[0].args.empty());
  EXPECT_EQ(calls[1].form, CallForm::Call);
  EXPECT_TRUE(calls[1].args.empty());
  EXPECT_EQ(calls[2].form, CallForm::Write);
  ASSERT_EQ(calls[2].args.size(), 1u);
  EXPECT_EQ(calls[2].args[0].value, Variant(5));
  EXPECT_EQ(calls[2].args[0].passing, Passing::ByValue);
  EXPECT_EQ(calls[3].member, "CurTH");
  ASSERT_EQ(calls[3].args.size(), 1u);
  EXPECT_EQ(calls[3].args[0].value, Variant(9));
  EXPECT_EQ(calls[3].args[0].passing, Passing::ByRef);
  // A call whose result is not used asks for none.
  EXPECT_EQ(calls[4].form, CallForm::CallNoResult);
  ASSERT_EQ(calls[4].args.size(), 2u);
  EXPECT_EQ(calls[4].args[1].value, Variant(65));
}

TEST_F(AutoObjectTest, LooksEachMemberUpOncePerObject) {
  fake_->Add("NMultiSelected", Nothing);
  fake_->Add("MapMode", Nothing);
  for (int i = 0; i < 3; ++i) object_.call("NMultiSelected", i);
  object_.read("MapMode");
  object_.read("MapMode");
  EXPECT_EQ(fake_->lookups, (std::vector<std::string>{"NMultiSelected", "MapMode"}));

  // Another reference to the same object uses the ids already found, also
  // after the first reference has gone.
  object_.reset();
  EXPECT_TRUE(object_.empty());
  // fake_ still owns the object after the reset, so the ids found for it can outlive the first
  // reference.
  AutoObject second{ObjectRef(fake_)};
  second.read("MapMode");
  second.call("NMultiSelected", 0);
  EXPECT_EQ(fake_->lookups, (std::vector<std::string>{"NMultiSelected", "MapMode"}));
  // Three calls and two reads through the first reference, one read and one call through the
  // second: 3 + 2 + 2 = 7. A saved lookup must not save the invocation.
  EXPECT_EQ(fake_->invocations.size(), 7u);

  // Another object with the same members is another object: it is asked.
  auto other = std::make_shared<FakeObject>();
  other->Add("MapMode", Nothing);
  AutoObject(ObjectRef(other)).read("MapMode");
  EXPECT_EQ(other->lookups, (std::vector<std::string>{"MapMode"}));
}

// A host object that tells which table of ids it shares: as a backend does
// for several Dispatch objects of one host object, or for a declared type.
class SharingObject : public FakeObject {
 public:
  explicit SharingObject(SharedMemberIds shared) : shared_(std::move(shared)) {}
  SharedMemberIds SharedIds() override { return shared_; }

 private:
  SharedMemberIds shared_;
};

// The three objects get the same members in the same order. Reading both on the first object fills
// the shared table; the other two then need no lookup, yet their own handlers are invoked.
TEST_F(AutoObjectTest, ObjectsThatShareATableLookEachMemberUpOnceForAll) {
  const auto type = std::make_shared<MemberIds>();
  std::vector<std::shared_ptr<SharingObject>> objects;
  for (int i = 0; i < 3; ++i) {
    objects.push_back(std::make_shared<SharingObject>(type));
    objects.back()->Add("Flags", Nothing);
    objects.back()->Add("Layer", Nothing);
  }
  for (const auto& object : objects) {
    AutoObject reference{ObjectRef(object)};
    reference.read("Flags");
    reference.read("Layer");
  }
  EXPECT_EQ(objects[0]->lookups, (std::vector<std::string>{"Flags", "Layer"}));
  EXPECT_TRUE(objects[1]->lookups.empty());
  EXPECT_TRUE(objects[2]->lookups.empty());
  // The ids found on the first object reach the others' members.
  EXPECT_EQ(objects[2]->invocations.size(), 2u);
  EXPECT_EQ(objects[2]->invocations[1].member, "Layer");
}

// Members are found again by where their names lie; a name at a place
// where another name lay before is still the member it names.
TEST_F(AutoObjectTest, ANameAtThePlaceOfAnotherIsTheMemberItNames) {
  std::vector<std::string> names;
  for (int i = 0; i < 600; ++i) {
    names.push_back("Member" + std::to_string(i));
    // The handler answers with the index in its name, so a wrong id shows as a wrong number:
    // Member37 must give 37.
    fake_->Add(names.back(), [i](CallForm, std::span<Arg>) { return Variant(i); });
  }
  // One buffer, its text changed between the calls.
  char buffer[16] = "Member1";
  EXPECT_EQ(object_.read(buffer), Variant(1));
  // The new name has the address and the length of the one before. A match on these two alone
  // would find Member1 again and give 1, so the text itself has to be compared.
  std::snprintf(buffer, sizeof buffer, "Member2");
  EXPECT_EQ(object_.read(buffer), Variant(2));
  std::snprintf(buffer, sizeof buffer, "Member1");
  EXPECT_EQ(object_.read(buffer), Variant(1));
  // Names of 1 to 20 letters in one place (each way of comparing them:
  // short, two words of 4 or of 8 bytes, long), each differing from a name
  // of its length in a single letter, first, last or between.
  char place[21] = {};
  // For length 3 the names are aaa, baa, aba and aab. Each changed name is read right after the
  // plain one, from the same place and with the same length.
  for (std::size_t length = 1; length <= 20; ++length) {
    const std::string plain(length, 'a');
    fake_->Add(plain, [](CallForm, std::span<Arg>) { return Variant(-1); });
    for (std::size_t at = 0; at < length; ++at) {
      std::string changed = plain;
      changed[at] = 'b';
      // Differs for each changed name because at stays below 20: length 8 with the b at index 3
      // gives 803.
      const auto code = static_cast<std::int32_t>(100 * length + at);
      fake_->Add(changed, [code](CallForm, std::span<Arg>) { return Variant(code); });
      plain.copy(place, length);
      // std::string::copy writes no terminator. The reads take their length from the string_view;
      // the terminator is needed for printing place in a failure message.
      place[length] = '\0';
      ASSERT_EQ(object_.read(std::string_view(place, length)), Variant(-1)) << place;
      place[at] = 'b';
      ASSERT_EQ(object_.read(std::string_view(place, length)), Variant(code)) << place;
    }
  }
  // More names than are remembered by place, each asked twice: every one
  // is looked up once and answers as itself.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 600; ++i) {
      ASSERT_EQ(object_.read(std::string(names[i])), Variant(i)) << names[i];
    }
  }
  // There are 600 Member names, 20 plain names and one changed name per position in each length, 1
  // + 2 + ... + 20 = 210, so 830 in all. Member1 and Member2 were first looked up through the
  // buffer and must not be counted again.
  EXPECT_EQ(fake_->lookups.size(), 600u + 20u + (1u + 20u) * 20u / 2u);
}

TEST_F(AutoObjectTest, NaiveLateBindingLooksUpBeforeEveryCallAndKeepsNothing) {
  fake_->Add("MapMode", Nothing);
  // The switch names no object, so it would go on affecting later tests in this process if it were
  // not turned off again below.
  SetNaiveLateBinding(true);
  object_.read("MapMode");
  object_.read("MapMode");
  SetNaiveLateBinding(false);
  EXPECT_EQ(fake_->lookups, (std::vector<std::string>{"MapMode", "MapMode"}));
  // The naive reads left no id behind, so the first of these two reads looks the name up and the
  // second uses the id it found: three lookups for four reads.
  object_.read("MapMode");
  object_.read("MapMode");
  EXPECT_EQ(fake_->lookups, (std::vector<std::string>{"MapMode", "MapMode", "MapMode"}));
}

// Version has no handler. The failed lookup is not remembered, so the second attempt asks the
// object again, and no invocation follows either one.
TEST_F(AutoObjectTest, AMissingMemberIsNamedAndLookedUpAgainNextTime) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    ExpectError<platform::EOleError>([&] { object_.read("Version"); }, "EOleError",
                                     "Method 'Version' not supported by automation object");
  }
  EXPECT_EQ(fake_->lookups, (std::vector<std::string>{"Version", "Version"}));
  EXPECT_TRUE(fake_->invocations.empty());
}

// The file name of this test program, as LocateCode names it.
std::string ThisProgram() {
  std::string module;
  std::uintptr_t offset = 0;
  platform::LocateCode(reinterpret_cast<const void*>(&ThisProgram), module, offset);
  return module;
}

TEST_F(AutoObjectTest, OwnErrorsAreRaisedInThisProgram) {
  try {
    object_.read("Version");
    FAIL() << "no error";
  } catch (const platform::Error& error) {
    std::string module;
    std::uintptr_t offset = 0;
    // The error carries the code address it was raised from, which must lie in this program and
    // not in a library that takes part in the throw.
    platform::LocateCode(error.address(), module, offset);
    EXPECT_EQ(module, ThisProgram());
  }
}

// A value that holds no object is stored as it is; it fails at its first
// member call, in every form, before any name is looked up.
TEST_F(AutoObjectTest, AValueThatIsNoObjectFailsAtItsFirstMemberCall) {
  const char* kMessage = "Variant does not reference an automation object";
  const std::function<void(AutoObject&)> uses[] = {
      [](AutoObject& o) { o.read("Level"); },
      [](AutoObject& o) { o.call("GetSector", 0); },
      [](AutoObject& o) { o.perform("Update"); },
      [](AutoObject& o) { o.write("Flags", 1); },
  };
  // Besides plain values the list holds an empty object reference and an IUnknown with no
  // IDispatch behind it; both count as no object.
  for (const Variant& value : {Variant(), Variant::Null(), Variant(3), Variant("VOK.App"),
                               Variant(ObjectRef()), Variant::Unknown("an IUnknown alone")}) {
    SCOPED_TRACE(Describe(value));
    AutoObject stored(value);
    EXPECT_TRUE(stored.empty());
    for (const auto& use : uses)
      ExpectError<platform::EOleError>([&] { use(stored); }, "EOleError", kMessage);
  }
  fake_->Add("GetLight", Nothing);
  AutoObject from_result = object_.call("GetLight", 0);
  ExpectError<platform::EOleError>([&] { from_result.perform("GetXYZ"); }, "EOleError", kMessage);
  // GetXYZ is absent from the list: the missing object is noticed before the name is looked up.
  EXPECT_EQ(fake_->lookups, std::vector<std::string>{"GetLight"});
  AutoObject empty;
  ExpectError<platform::EOleError>([&] { empty.read("Level"); }, "EOleError", kMessage);
}

TEST_F(AutoObjectTest, ResultsChainIntoTheObjectsTheyHold) {
  auto level = std::make_shared<FakeObject>();
  level->Add("GetSector", [](CallForm, std::span<Arg> args) {
    // Index 4 alone gives text, so the answer shows that the argument reached the second object of
    // the chain.
    return Variant(args[0].value.signed_value() == 4 ? Variant("sector 4") : Variant());
  });
  fake_->Add("Level", [&](CallForm, std::span<Arg>) { return Variant(ObjectRef(level)); });
  // An IUnknown that also offers IDispatch is an object as well.
  fake_->Add("LevelUnknown", [&](CallForm, std::span<Arg>) {
    return Variant::Unknown("the level", ObjectRef(level));
  });
  fake_->Add("Version", [](CallForm, std::span<Arg>) { return Variant(0.85); });
  for (const char* member : {"Level", "LevelUnknown"}) {
    SCOPED_TRACE(member);
    std::int32_t index = 4;
    EXPECT_EQ(object_.read(member).call("GetSector", ByRef(index)), Variant("sector 4"));
    const AutoObject held = object_.read(member);
    EXPECT_EQ(held.ref(), ObjectRef(level));
  }
  ExpectError<platform::EOleError>([&] { object_.read("Version").read("Major"); }, "EOleError",
                                   "Variant does not reference an automation object");
}

TEST_F(AutoObjectTest, ErrorsOfTheHostPassThroughWithTheirKinds) {
  fake_->Add("Throws", [](CallForm, std::span<Arg> args) -> Variant {
    // The cases need no break, since each raise leaves the handler by an exception; the argument
    // selects which of the three errors it is.
    switch (args[0].value.signed_value()) {
      case 0:
        RaiseHostException("Index out of range. \r\n");
      case 1:
        RaiseStatus(kStatusTypeMismatch, "");
      default:
        platform::Raise<platform::EVariantError>(platform::kInvalidVariantTypeConversion);
    }
  });
  // The description loses its whole tail: the full stop, the space and the line break.
  ExpectError<platform::EOleException>([&] { object_.call("Throws", 0); }, "EOleException",
                                       "Index out of range");
  try {
    object_.call("Throws", 1);
    ADD_FAILURE() << "no error";
  } catch (const platform::EOleSysError& error) {
    // The status was raised without a text, so the message is built from its number in
    // hexadecimal, while status() still gives the number itself.
    EXPECT_EQ(error.message(), "OLE error 80020005");
    EXPECT_EQ(error.status(), kStatusTypeMismatch);
  }
  ExpectError<platform::EVariantError>([&] { object_.call("Throws", 2); }, "EVariantError",
                                       "Invalid variant type conversion");
}

TEST_F(AutoObjectTest, AFailedLookupOfTheTransportPassesThrough) {
  struct BrokenTransport : FakeObject {
    // Raises inside the lookup itself. This must not be turned into the "not supported" error that
    // a name the object does not know gives.
    bool Lookup(std::string_view, MemberId&) override {
      RaiseStatus(kStatusServerUnavailable, "The RPC server is unavailable.\r\n");
    }
  };
  AutoObject object{ObjectRef(std::make_shared<BrokenTransport>())};
  ExpectError<platform::EOleSysError>([&] { object.read("Version"); }, "EOleSysError",
                                      "The RPC server is unavailable.");
}

TEST_F(AutoObjectTest, ATypedCellThatComesBackRetypedIsAnError) {
  const Variant wrong[] = {Variant(1.0), Variant("1"), Variant(1), Variant()};
  std::size_t answer = 0;
  fake_->Add("Retype", [&](CallForm, std::span<Arg> args) {
    args[0].value = wrong[answer];
    return Variant();
  });
  std::int32_t number = 0;
  double real = 0.0;
  std::string text;
  const char* kMessage = "Invalid variant type conversion";
  answer = 0;  // a double into the int
  ExpectError<platform::EVariantError>([&] { object_.call("Retype", ByRef(number)); },
                                       "EVariantError", kMessage);
  // The int 1 would fit a double exactly and is still refused: a typed variable takes back its own
  // type, with no widening.
  answer = 2;  // an int into the double
  ExpectError<platform::EVariantError>([&] { object_.call("Retype", ByRef(real)); },
                                       "EVariantError", kMessage);
  answer = 3;  // nothing into the text
  ExpectError<platform::EVariantError>([&] { object_.call("Retype", ByRef(text)); },
                                       "EVariantError", kMessage);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(real, 0.0);
  EXPECT_EQ(text, "");
}

TEST(CreateObject, FindsTheInProcessClassInAnyCase) {
  auto fake = std::make_shared<FakeObject>();
  int made = 0;
  ClassRegistration registration("VOK.App", [&] {
    // The count of 2 below shows that the factory runs for each CreateObject; the first object is
    // not kept for the second request.
    ++made;
    return ObjectRef(fake);
  });
  EXPECT_EQ(CreateObject("VOK.App").ref(), ObjectRef(fake));
  EXPECT_EQ(CreateObject("vok.APP").ref(), ObjectRef(fake));
  EXPECT_EQ(made, 2);
  EXPECT_TRUE(FindClass("VOK.APP"));
  EXPECT_FALSE(FindClass("VOK.Ap"));
}

TEST(CreateObject, AskesTheBackendForAnIdentifierNotInTheTable) {
  {
    // The entry lasts as long as this registration, so leaving the block removes the class from
    // the table.
    ClassRegistration registration("Twinfold.Test.Gone",
                                   [] { return ObjectRef(std::make_shared<FakeObject>()); });
  }
  EXPECT_FALSE(FindClass("Twinfold.Test.Gone"));
  EXPECT_THROW(CreateObject("Twinfold.Test.Gone"), platform::EOleSysError);
}

TEST(CreateObject, AFactoryThatGivesNothingMakesNoReference) {
  ClassRegistration registration("Twinfold.Test.Empty", [] { return ObjectRef(); });
  // Here CreateObject itself raises, whereas an AutoObject built from an empty reference raises at
  // its first member call.
  ExpectError<platform::EOleError>([] { CreateObject("Twinfold.Test.Empty"); }, "EOleError",
                                   "Variant does not reference an automation object");
}

}  // namespace
}  // namespace host
