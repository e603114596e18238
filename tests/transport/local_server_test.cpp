// The client backend and the socket server together in one process: the
// server on a thread, the calls through host::AutoObject as the plug-in
// makes them.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "harness/runtime_dir.h"
#include "harness/served_host.h"
#include "host/auto_object.h"
#include "host/backend.h"
#include "host/posix/local_server_client.h"
#include "host/status.h"
#include "host/wire/rendezvous.h"
#include "platform/error.h"
#include "tests/transport/fake_host.h"
#include "tests/transport/raw_client.h"

namespace transport_test {

using harness::Eventually;
using harness::kProgId;
using harness::ServedHost;

namespace {

using host::AutoObject;
using host::ByRef;
using host::Variant;
namespace wire = host::wire;

// Gives each test its own runtime directory, object counter and running server. The order of the
// fields matters: served_ is built from alive_, and its socket lives in the directory that
// runtime_ provides, so both come first and outlast the server when members are destroyed in
// reverse.
class LocalServerTest : public ::testing::Test {
 protected:
  AutoObject Connect() { return AutoObject(host::backend::CreateLocalServerObject(kProgId)); }
  standin::SocketServer& server() { return served_.server(); }

  harness::TempRuntimeDir runtime_;
  std::shared_ptr<std::atomic<int>> alive_ = std::make_shared<std::atomic<int>>(0);
  ServedHost served_{MakeTestHost(alive_)};
};

TEST_F(LocalServerTest, ReadsAndCallsReachTheHost) {
  AutoObject app = Connect();
  EXPECT_EQ(app.read("Version"), Variant(0.9));
  // The samples go where a codec can slip: -5,000,000,000 does not fit in 32 bits, and the
  // mebibyte of text is more than one socket read or write can be counted on to move, yet well
  // under the frame limit.
  for (const Variant& value : {Variant("text"), Variant::I8(-5'000'000'000), Variant::Null(),
                               Variant::Currency(8500), Variant(std::string(1 << 20, 'x'))}) {
    EXPECT_EQ(app.call("Echo", value), value) << host::Describe(value);
  }
}

TEST_F(LocalServerTest, EachCallFormArrivesAsSent) {
  AutoObject app = Connect();
  host::MemberId id = 0;
  ASSERT_TRUE(app.ref()->Lookup("FormOf", id));
  for (host::CallForm form : {host::CallForm::Read, host::CallForm::Call, host::CallForm::Write}) {
    std::vector<host::Arg> args(form == host::CallForm::Write ? 1 : 0);
    EXPECT_EQ(app.ref()->Invoke(id, form, args), Variant(static_cast<std::int32_t>(form)));
  }
}

TEST_F(LocalServerTest, ByReferenceValuesComeBack) {
  AutoObject app = Connect();
  std::int32_t a = 1, b = 2;
  app.call("Swap", ByRef(a), ByRef(b));
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);

  double x = 1.5, y = -2.25;
  app.call("Swap", ByRef(x), ByRef(y));
  EXPECT_EQ(x, -2.25);
  EXPECT_EQ(y, 1.5);

  std::string left = "left", right = "right";
  app.call("Swap", ByRef(left), ByRef(right));
  EXPECT_EQ(left, "right");
  EXPECT_EQ(right, "left");

  // Outputs land in their own arguments, by-value ones in between.
  Variant first = Variant::I2(5), second = 0.5;
  // The number in each output is its zero-based position in the list: first is argument 1 and
  // second is argument 3, with 1 and "between" at 0 and 2. Both also change type, from a 16-bit
  // integer and a double to text.
  app.call("Fill", 1, ByRef(first), "between", ByRef(second));
  EXPECT_EQ(first, Variant("filled 1"));
  EXPECT_EQ(second, Variant("filled 3"));
}

TEST_F(LocalServerTest, ObjectsComeBackAndCanBeCalledAndPassedBack) {
  AutoObject app = Connect();
  AutoObject child = app.call("Child", 7);
  EXPECT_EQ(child.read("Index"), Variant(7));
  // The child travels back as the handle it came with, so the host gets its own object again and
  // can read 7 from it.
  EXPECT_EQ(app.call("IndexOf", Variant(child.ref())), Variant(7));
  EXPECT_EQ(app.call("Child", 9).read("Index"), Variant(9));
}

TEST_F(LocalServerTest, ObjectsDieWhenTheClientReleasesThem) {
  AutoObject app = Connect();
  AutoObject first = app.call("Child", 1);
  AutoObject second = app.call("Child", 2);
  EXPECT_EQ(*alive_, 3);  // the root and two children
  EXPECT_EQ(server().live_handles(), 3u);

  // A release gets no reply. Messages of one connection are handled in order, so the answered read
  // below proves that the release was handled; checking the counts without it would race with the
  // server's thread.
  first.reset();
  app.read("Version");  // the release is handled before this call
  EXPECT_EQ(*alive_, 2);
  EXPECT_EQ(server().live_handles(), 2u);

  second.reset();
  app.reset();
  // Dropping the last reference closes the connection, which nothing answers, so the test polls.
  // The two checks below do not: handles and objects must be gone by the time the connection is no
  // longer counted.
  EXPECT_TRUE(Eventually([&] { return server().open_connections() == 0; }));
  EXPECT_EQ(server().live_handles(), 0u);
  EXPECT_EQ(*alive_, 1);  // the root, which the server itself holds
}

TEST_F(LocalServerTest, OneObjectKeepsOneHandleUntilEveryCopyIsGivenBack) {
  RawClient raw(host::posix::SocketPath(kProgId));
  const wire::Handle root = raw.Connect();
  // Each run makes the server send the same object once more, which adds one to the references it
  // counts for that handle.
  auto kept = [&] {
    raw.Send(wire::LookupRequest{root, "Kept"});
    const auto id = std::get<wire::LookedUpReply>(raw.Receive().value()).member;
    raw.Send(wire::InvokeRequest{root, id, host::CallForm::Call, {}});
    return HandleOf(std::get<wire::InvokedReply>(raw.Receive().value()).result);
  };
  auto answers = [&](wire::Handle handle) {
    raw.Send(wire::LookupRequest{handle, "Index"});
    return std::holds_alternative<wire::LookedUpReply>(raw.Receive().value());
  };
  const wire::Handle first = kept();
  EXPECT_EQ(kept(), first);
  EXPECT_EQ(server().live_handles(), 2u);
  // Sent twice, given back once: still held.
  raw.Send(wire::ReleaseRequest{first, 1});
  EXPECT_TRUE(answers(first));
  // The two sends above left a count of 2; the first release takes it to 1 and this one to 0,
  // which frees the handle.
  raw.Send(wire::ReleaseRequest{first, 1});
  EXPECT_FALSE(answers(first));
  // The same object again gets a number never used before.
  const wire::Handle again = kept();
  EXPECT_NE(again, first);
  EXPECT_NE(again, root);
  EXPECT_TRUE(answers(again));
}

// Round trips of one read, as the server counts its replies.
TEST_F(LocalServerTest, MembersAreLookedUpOncePerObjectOrDeclaredType) {
  AutoObject app = Connect();
  auto trips_of_read = [&](AutoObject& object, const Variant& expected) {
    const std::size_t before = server().replies_sent();
    EXPECT_EQ(object.read("Index"), expected);
    return server().replies_sent() - before;
  };
  struct Case {
    const char* member;
    std::int32_t first, second;
    std::size_t trips_of_second;  // 1 when the id is known already
  };
  // A first read costs two trips, lookup and invoke. Kept returns one object twice, so its id is
  // known the second time; TypedChild returns two objects of one declared type, which share the
  // id; Child gives no type to share it by, so its second object needs a lookup again.
  for (const Case& c :
       {Case{"Kept", 0, 0, 1}, Case{"TypedChild", 1, 2, 1}, Case{"Child", 1, 2, 2}}) {
    SCOPED_TRACE(c.member);
    AutoObject first = app.call(c.member, c.first);
    EXPECT_EQ(trips_of_read(first, Variant(c.first)), 2u);
    AutoObject second = app.call(c.member, c.second);
    EXPECT_EQ(trips_of_read(second, Variant(c.second)), c.trips_of_second);
  }
}

TEST_F(LocalServerTest, ObjectsDieWithTheirConnection) {
  {
    RawClient raw(host::posix::SocketPath(kProgId));
    const wire::Handle root = raw.Connect();
    raw.Send(wire::LookupRequest{root, "Child"});
    const auto id = std::get<wire::LookedUpReply>(raw.Receive().value()).member;
    for (int i = 0; i < 3; ++i) {
      raw.Send(wire::InvokeRequest{root, id, host::CallForm::Call, {{Variant(i)}}});
      ASSERT_TRUE(std::holds_alternative<wire::InvokedReply>(raw.Receive().value()));
    }
    EXPECT_EQ(*alive_, 4);
    EXPECT_EQ(server().live_handles(), 4u);
  }  // closed without a single release
  // The server learns of the closed socket on its own thread, so this polls; afterwards only the
  // root object that the server holds remains.
  EXPECT_TRUE(Eventually([&] { return server().live_handles() == 0; }));
  EXPECT_EQ(*alive_, 1);
}

TEST_F(LocalServerTest, AReleasedHandleNoLongerAnswers) {
  RawClient raw(host::posix::SocketPath(kProgId));
  const wire::Handle root = raw.Connect();
  // No reply comes for a release, so the next Receive() gives the answer to the lookup.
  raw.Send(wire::ReleaseRequest{root});
  raw.Send(wire::LookupRequest{root, "Version"});
  const auto failed = std::get<wire::FailedReply>(raw.Receive().value());
  EXPECT_EQ(failed.kind, wire::FailureKind::Status);
  EXPECT_EQ(failed.status, host::kStatusDisconnected);
  // Not a protocol fault: the connection stays and can connect again.
  EXPECT_NE(raw.Connect(), 0u);
}

// A member to call and the error it must raise. status is set just when the error must be an
// EOleSysError, the type that carries a status code.
struct FailureCase {
  const char* member;
  const char* kind;
  const char* message;
  std::optional<std::int32_t> status;
};

TEST_F(LocalServerTest, FailuresArriveWithTheirKindAndText) {
  const FailureCase cases[] = {
      {"Fail", "EOleException", "The host broke", std::nullopt},
      {"FailStatus", "EOleSysError", "Unspecified error", static_cast<std::int32_t>(0x80004005)},
      {"Throw", "EOleException", "plain failure", std::nullopt},
      {"Nope", "EOleError", "Method 'Nope' not supported by automation object", std::nullopt},
  };
  AutoObject app = Connect();
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.member);
    try {
      app.call(c.member);
      ADD_FAILURE() << "no failure";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(e.message(), c.message);
      const auto* sys = dynamic_cast<const platform::EOleSysError*>(&e);
      ASSERT_EQ(sys != nullptr, c.status.has_value());
      if (sys) {
        EXPECT_EQ(sys->status(), *c.status);
      }
    }
    // The connection is still good.
    EXPECT_EQ(app.read("Version"), Variant(0.9));
  }
}

TEST_F(LocalServerTest, OnlyTheServedIdentifierConnects) {
  // The identifier matters twice on the way: it picks the socket file, and the server compares it
  // in full. "VOK.App!" loses its last character in the file name, so it reaches this server and
  // is turned down there.
  const struct {
    const char* prog_id;
    std::int32_t status;
  } cases[] = {
      {"Other.App", host::kStatusClassNotRegistered},  // no socket at all
      {"VOK.App!", host::kStatusClassNotRegistered},   // the same socket file, not the same name
      {"", host::kStatusInvalidClassString},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prog_id);
    try {
      host::backend::CreateLocalServerObject(c.prog_id);
      ADD_FAILURE() << "connected";
    } catch (const platform::EOleSysError& e) {
      EXPECT_EQ(e.status(), c.status);
    }
  }
}

TEST_F(LocalServerTest, CreateObjectFindsTheServer) {
  host::StartComponentServices();
  {
    // The block ends the object, and its connection with it, before the services stop.
    AutoObject app = host::CreateObject(kProgId);
    EXPECT_EQ(app.read("Version"), Variant(0.9));
  }
  host::StopComponentServices();
}

TEST_F(LocalServerTest, MessagesOverTheFrameLimitFailWithoutHarm) {
  AutoObject app = Connect();
  // A text of kMaxPayload bytes is already too long, since the message adds its own fields around
  // it.
  const std::int32_t too_big = static_cast<std::int32_t>(wire::kMaxPayload);
  // A reply too big to send, and a request too big to send.
  const std::function<void()> calls[] = {
      [&] { app.call("Big", too_big); },
      [&] { app.call("Echo", Variant(std::string(wire::kMaxPayload, 'x'))); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const platform::EOleSysError& e) {
      EXPECT_EQ(e.status(), host::kStatusProtocolError);
      EXPECT_NE(e.message().find("larger than 16 MiB"), std::string::npos) << e.message();
    }
    EXPECT_EQ(app.read("Version"), Variant(0.9));
  }
  // Just inside the limit: 64 bytes less leave room for the reply's other fields, so 16,777,152
  // characters still arrive.
  EXPECT_EQ(app.call("Big", too_big - 64), Variant(std::string(wire::kMaxPayload - 64, 'b')));
}

TEST_F(LocalServerTest, AnObjectOfThisProcessIsNotSentToTheHost) {
  AutoObject app = Connect();
  // This object has no handle from the server, so there is no number to send for it; the call
  // fails and the connection stays in use.
  auto local = std::make_shared<FakeObject>(alive_);
  try {
    app.call("IndexOf", Variant(host::ObjectRef(local)));
    ADD_FAILURE() << "sent";
  } catch (const platform::EOleSysError& e) {
    EXPECT_EQ(e.status(), host::kStatusTypeMismatch);
  }
  EXPECT_EQ(app.read("Version"), Variant(0.9));
}

TEST_F(LocalServerTest, MessagesMaySplitAndJoinAnywhere) {
  RawClient raw(host::posix::SocketPath(kProgId));
  auto encode = [](const wire::Request& r) {
    struct NoObjects : wire::ObjectMap {
      wire::Handle ToHandle(const host::ObjectRef&) override { return 0; }
      host::ObjectRef FromHandle(wire::Handle, std::string_view) override { return nullptr; }
    } none;
    return wire::EncodeRequest(r, none);
  };
  // Three requests in one write, the last of them byte by byte.
  const std::string connect = encode(wire::ConnectRequest{wire::kMagic, wire::kVersion, kProgId});
  // Handle 1 is written before the server has named the root, because this request leaves together
  // with the connect; the check of root below confirms the number.
  const std::string lookup = encode(wire::LookupRequest{1, "Echo"});
  const std::string lookup_again = encode(wire::LookupRequest{1, "Version"});
  // Two frames arrive in one piece here, then one frame in many: the server must keep what follows
  // a complete frame and wait for the rest of an incomplete one.
  raw.Send(connect + lookup);
  for (char c : lookup_again) raw.Send(std::string(1, c));
  EXPECT_EQ(std::get<wire::ConnectedReply>(raw.Receive().value()).root, 1u);
  EXPECT_TRUE(std::get<wire::LookedUpReply>(raw.Receive().value()).found);
  EXPECT_TRUE(std::get<wire::LookedUpReply>(raw.Receive().value()).found);
}

TEST(LocalServerStop, StopWhenIdleWaitsForTheLastConnection) {
  harness::TempRuntimeDir runtime;
  auto alive = std::make_shared<std::atomic<int>>(0);
  standin::SocketServer server(kProgId, MakeTestHost(alive));
  std::atomic<bool> done{false};
  std::thread serving([&] {
    server.Serve();
    done = true;
  });
  AutoObject app(host::backend::CreateLocalServerObject(kProgId));
  // The connection is opened first: without one the server would already be idle and could stop at
  // once.
  server.StopWhenIdle();
  EXPECT_EQ(app.read("Version"), Variant(0.9));
  EXPECT_FALSE(done);
  app.reset();
  EXPECT_TRUE(Eventually([&] { return done.load(); }));
  // The thread uses server and done, so it must end before they go out of scope.
  serving.join();
}

}  // namespace
}  // namespace transport_test
