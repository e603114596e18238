// The plug-in's COM calls (ComDispatch through AutoObject) against the
// stand-in host's IDispatch (ServerDispatch) over a recording host object:
// once in the same apartment, once through COM's marshaling between
// apartments, as between the plug-in's and the host's processes.
#include "host/com/com_dispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/auto_object.h"
#include "host/com/com_status.h"
#include "host/utf16_text.h"
#include "platform/error.h"
#include "tests/host/variant_printer.h"
#include "tests/windows/apartment_server.h"
#include "tests/windows/recorder.h"

namespace windows_test {
namespace {

using host::AutoObject;
using host::ByRef;
using host::CallForm;
using host::Passing;
using host::Variant;
using host::VarType;

enum class Path { Direct, Marshaled };

class ComDispatchTest : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    recorder_ = std::make_shared<Recorder>();
    host::com::ComPtr<IDispatch> dispatch;
    if (GetParam() == Path::Direct) {
      dispatch = Direct(recorder_);
    } else {
      server_.emplace(recorder_);
      dispatch = server_->Connect();
    }
    ASSERT_TRUE(dispatch);
    object_ = AutoObject(std::make_shared<host::com::ComDispatch>(std::move(dispatch)));
  }
  void TearDown() override {
    object_.reset();
    server_.reset();
    CoUninitialize();
  }

  const Invocation& Last() const { return recorder_->invocations.back(); }

  std::shared_ptr<Recorder> recorder_;
  std::optional<ApartmentServer> server_;
  AutoObject object_;
};

TEST_P(ComDispatchTest, LookupFindsOfferedMembersAndRefusesOthers) {
  host::MemberId id = 0;
  EXPECT_TRUE(object_.ref()->Lookup("Bump", id));
  host::MemberId own = 0;
  ASSERT_TRUE(recorder_->Lookup("Bump", own));
  EXPECT_EQ(id, own) << "the host's own id";
  EXPECT_FALSE(object_.ref()->Lookup("Bumps", id));
  try {
    object_.read("Version");
    FAIL() << "no error";
  } catch (const platform::EOleError& e) {
    EXPECT_STREQ(e.what(), "Method 'Version' not supported by automation object");
  }
  EXPECT_TRUE(recorder_->invocations.empty());
}

TEST_P(ComDispatchTest, EachCallFormArrivesAsSentWithItsArgumentsInOrder) {
  object_.read("Echo");
  EXPECT_EQ(Last().form, CallForm::Read);
  EXPECT_TRUE(Last().args.empty());

  object_.call("Echo", 7, 2.5, "seven");
  EXPECT_EQ(Last().form, CallForm::Call);
  ASSERT_EQ(Last().args.size(), 3u);
  EXPECT_EQ(Last().args[0].value, Variant(7));
  EXPECT_EQ(Last().args[1].value, Variant(2.5));
  EXPECT_EQ(Last().args[2].value, Variant("seven"));
  for (const host::Arg& arg : Last().args) EXPECT_EQ(arg.passing, Passing::ByValue);

  // A call whose result is not used passes no place for one. Between
  // apartments the system's proxy gives the host one all the same.
  object_.perform("Echo", 7);
  EXPECT_EQ(Last().form, GetParam() == Path::Direct ? CallForm::CallNoResult : CallForm::Call);
  ASSERT_EQ(Last().args.size(), 1u);
  EXPECT_EQ(Last().args[0].value, Variant(7));

  object_.write("Value", 3);
  EXPECT_EQ(Last().form, CallForm::Write);
  ASSERT_EQ(Last().args.size(), 1u);
  EXPECT_EQ(Last().args[0].value, Variant(3));
  EXPECT_EQ(object_.read("Value"), Variant(3));
}

// Every type that a host value can have, with payloads at their edges.
std::vector<Variant> EveryType() {
  return {Variant(),
          Variant::Null(),
          Variant::I1(-128),
          Variant::I2(-32768),
          Variant(std::int32_t{-2147483647 - 1}),
          Variant::Int(123456),
          Variant::I8(-9000000000000000000),
          Variant::UI1(255),
          Variant::UI2(65535),
          Variant::UI4(4294967295u),
          Variant::UInt(4000000000u),
          Variant::UI8(18000000000000000000u),
          Variant::R4(0.1f),
          Variant(-0.0),
          Variant(1e308),
          Variant::Currency(8500),
          Variant::Currency(-922337203685477580),
          Variant::Date(45000.75),
          Variant(true),
          Variant(false),
          Variant::ErrorCode(static_cast<std::int32_t>(0x80020004)),
          Variant(""),
          Variant("Ecke \xE2\x82\xAC \xC3\xA4\xC3\xB6\xC3\xBC \xF0\x9F\x98\x80"),
          Variant(std::string("a\0b", 3))};
}

TEST_P(ComDispatchTest, ValuesCrossBothWaysWithTypeAndPayload) {
  for (const Variant& value : EveryType()) {
    SCOPED_TRACE(host::Describe(value));
    const Variant back = object_.call("Echo", value);
    EXPECT_EQ(Last().args.at(0).value, value);
    EXPECT_EQ(back, value);
    EXPECT_EQ(back.type(), value.type());
  }
}

TEST_P(ComDispatchTest, ByReferenceArgumentsComeBackIntoTheCallersVariables) {
  std::int32_t index = 41;
  double scale = 1.25;
  std::string name = "floor";
  Variant any = Variant::R4(3.5f);
  const Variant count =
      object_.call("Bump", ByRef(index), ByRef(scale), ByRef(name), ByRef(any), 9);

  EXPECT_EQ(count, Variant(5));
  EXPECT_EQ(index, 42);
  EXPECT_EQ(scale, 2.5);
  EXPECT_EQ(name, "floor!");
  EXPECT_EQ(any, Variant::Currency(12345));

  const std::vector<host::Arg>& seen = Last().args;
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].passing, Passing::ByRef);
  EXPECT_EQ(seen[1].passing, Passing::ByRef);
  EXPECT_EQ(seen[2].passing, Passing::ByRef);
  EXPECT_EQ(seen[3].passing, Passing::ByRefAny);
  EXPECT_EQ(seen[4].passing, Passing::ByValue);
  // What the host was given.
  EXPECT_EQ(seen[0].value, Variant(41));
  EXPECT_EQ(seen[1].value, Variant(1.25));
  EXPECT_EQ(seen[2].value, Variant("floor"));
  EXPECT_EQ(seen[3].value, Variant::R4(3.5f));
}

// Texts that only a BSTR's own length says: the null text, the empty one,
// an odd byte length with its last byte. Each crosses as it is, by value
// and into the caller's variable. (Between apartments wine's marshaling
// gives a BSTR in whole units, an odd last byte and all, and a null one
// passed by value as an empty one: the runs between processes in
// tests/windows/e2e_test.cpp carry the null texts by reference.)
TEST_P(ComDispatchTest, EveryTextCrossesExactly) {
  if (GetParam() == Path::Marshaled) GTEST_SKIP() << "wine's marshaling rounds a BSTR to units";
  const std::string texts[] = {
      host::NullText(),
      "",
      host::TextOfBstr({false, u"ab", 0x43}),
      host::TextOfBstr({false, {0xD800}, 0x00}),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(host::Describe(Variant(text)));
    EXPECT_EQ(object_.call("Echo", Variant(text)), Variant(text));
    EXPECT_EQ(Last().args.at(0).value, Variant(text));
    recorder_->value = Variant(text);
    std::string name = "before";
    object_.perform("Give", ByRef(name));
    EXPECT_EQ(name, text);
  }
}

TEST_P(ComDispatchTest, ByReferenceWriteOfAProperty) {
  std::int32_t thing = 4;
  object_.write("Value", ByRef(thing));
  EXPECT_EQ(Last().form, CallForm::Write);
  EXPECT_EQ(Last().args.at(0).passing, Passing::ByRef);
  EXPECT_EQ(recorder_->value, Variant(4));
}

TEST_P(ComDispatchTest, ObjectsInResultsAreCallableAndGoBackAsThemselves) {
  AutoObject child = object_.read("Child");
  ASSERT_FALSE(child.empty());
  ASSERT_TRUE(recorder_->last_child);
  EXPECT_EQ(child.call("Echo", 12), Variant(12));
  EXPECT_EQ(recorder_->last_child->invocations.size(), 1u);

  // Written back to the host, the object is the host's own one again.
  object_.write("Value", Variant(child.ref()));
  EXPECT_EQ(recorder_->value.type(), VarType::Object);
  EXPECT_EQ(recorder_->value.object(), recorder_->last_child);
  EXPECT_EQ(Last().form, CallForm::Write);
}

// Looked up on the first reference only: the same object reached again has
// the same COM identity; objects of one declared type share their ids.
TEST_P(ComDispatchTest, MembersAreLookedUpOncePerObjectOrDeclaredType) {
  AutoObject child = object_.read("Child");
  const std::shared_ptr<Recorder> first = recorder_->last_child;
  child.call("Echo", 1);
  object_.write("Value", Variant(child.ref()));
  AutoObject again = object_.read("Value");
  again.call("Echo", 2);
  EXPECT_EQ(first->lookups.size(), 1u);
  EXPECT_EQ(first->invocations.size(), 2u);

  AutoObject other = object_.read("Child");
  other.call("Echo", 3);
  EXPECT_EQ(recorder_->last_child->lookups.size(), 1u) << "another object without a type is asked";

  recorder_->child_type = "Child";
  for (int i = 0; i < 3; ++i) object_.read("Child").call("Echo", i);
  EXPECT_EQ(recorder_->last_child->lookups.size(), 0u) << "the id came with the type";
  EXPECT_EQ(recorder_->last_child->invocations.size(), 1u);
}

// Whether the application object declares a type tells whether the host's
// other objects are asked for theirs. Without it they are not, even where
// they would declare one: they share ids by identity, each asked once, and
// every call still reaches its member.
TEST_P(ComDispatchTest, OtherObjectsAreAskedForTypesOnlyWhereTheApplicationDeclaresOne) {
  auto* held = dynamic_cast<host::com::ComDispatch*>(object_.ref().get());
  ASSERT_NE(held, nullptr);
  for (const std::string app_type : {"", "App"}) {
    SCOPED_TRACE("application type '" + app_type + "'");
    host::com::ForgetTypes();
    recorder_->type = app_type;
    recorder_->child_type = "Child";
    AutoObject app(std::make_shared<host::com::ComDispatch>(
        host::com::ComPtr<IDispatch>::Share(held->dispatch()),
        host::com::ComDispatch::Role::Application));
    const std::uint64_t before = host::com::Requests().type_requests;
    std::vector<std::shared_ptr<Recorder>> children;
    for (int i = 0; i < 3; ++i) {
      AutoObject child = app.read("Child");
      EXPECT_EQ(child.call("Echo", i), Variant(i));
      children.push_back(recorder_->last_child);
    }
    const std::uint64_t asked = host::com::Requests().type_requests - before;
    if (app_type.empty()) {
      EXPECT_EQ(asked, 1u) << "only the application is asked";
      for (const auto& child : children) EXPECT_EQ(child->lookups.size(), 1u);
    } else {
      EXPECT_GT(asked, 3u) << "each child is asked";
      EXPECT_EQ(children[0]->lookups.size(), 1u);
      EXPECT_EQ(children[1]->lookups.size(), 0u) << "the id came with the type";
      EXPECT_EQ(children[2]->lookups.size(), 0u);
    }
  }
  host::com::ForgetTypes();
}

TEST_P(ComDispatchTest, HostExceptionsAndStatusesBecomeTheirErrorKinds) {
  try {
    object_.call("Fail", 1);
    FAIL() << "no error";
  } catch (const platform::EOleException& e) {
    EXPECT_STREQ(e.what(), "Sector index 7 out of range");
  }
  try {
    object_.read("Odd");
    FAIL() << "no error";
  } catch (const platform::EOleSysError& e) {
    EXPECT_EQ(static_cast<std::uint32_t>(e.status()), 0x8BADF00Du);
    EXPECT_STREQ(e.what(), "OLE error 8badf00d");
  }
  try {
    object_.read("Deny");
    FAIL() << "no error";
  } catch (const platform::EOleSysError& e) {
    EXPECT_EQ(static_cast<std::uint32_t>(e.status()), 0x80070005u);
    // The system's own text for the status, not the host's.
    const std::string system = host::com::SystemText(static_cast<HRESULT>(0x80070005));
    EXPECT_FALSE(system.empty());
    EXPECT_EQ(e.what(), system);
  }
}

TEST_P(ComDispatchTest, ByReferenceVariablesStayAsTheyWereWhenTheCallFails) {
  std::int32_t index = 3;
  EXPECT_THROW(object_.call("Fail", ByRef(index)), platform::EOleException);
  EXPECT_EQ(index, 3);
}

INSTANTIATE_TEST_SUITE_P(Paths, ComDispatchTest, testing::Values(Path::Direct, Path::Marshaled),
                         [](const auto& info) {
                           return info.param == Path::Direct ? "Direct" : "Marshaled";
                         });

}  // namespace
}  // namespace windows_test
