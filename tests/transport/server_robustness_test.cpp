// The socket server against clients that break the rules: each is answered
// with an error and dropped, and the others go on being served.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "host/auto_object.h"
#include "host/backend.h"
#include "host/posix/local_server_client.h"
#include "host/posix/rendezvous.h"
#include "platform/error.h"
#include "tests/transport/fake_host.h"
#include "tests/transport/malformed_frames.h"
#include "tests/transport/raw_client.h"
#include "tests/transport/runtime_dir.h"
#include "tests/transport/served_host.h"

namespace transport_test {
namespace {

using host::AutoObject;
using host::Variant;
namespace wire = host::wire;

// What the server notes on its log.
class LogLines {
 public:
  std::function<void(std::string_view)> Sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
  }
  bool Contains(std::string_view part) {
    std::lock_guard lock(mutex_);
    for (const std::string& line : lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

standin::ServerOptions Options(LogLines& log) {
  standin::ServerOptions options;
  options.log = log.Sink();
  return options;
}

TEST(ServerRobustness, MalformedMessagesAreAnsweredAndOnlyTheirSenderIsDropped) {
  TempRuntimeDir runtime;
  LogLines log;
  ServedHost served(MakeTestHost(std::make_shared<std::atomic<int>>(0)), Options(log));
  AutoObject bystander(host::backend::CreateLocalServerObject(kProgId));

  for (const MalformedFrame& row : MalformedFrames()) {
    SCOPED_TRACE(row.name);
    RawClient raw(served.server().socket_path());
    if (!row.first_message) raw.Connect();
    raw.Send(row.frame);
    const std::optional<wire::Reply> reply = raw.Receive();
    ASSERT_TRUE(reply.has_value());
    const auto* failed = std::get_if<wire::FailedReply>(&*reply);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->kind, wire::FailureKind::Status);
    EXPECT_EQ(failed->status, host::posix::kStatusProtocolError);
    EXPECT_NE(failed->description.find("protocol error"), std::string::npos) << failed->description;
    EXPECT_FALSE(raw.Receive().has_value()) << "the connection stays open";

    EXPECT_EQ(bystander.read("Version"), Variant(0.9));
  }
  EXPECT_TRUE(log.Contains("malformed message"));
  AutoObject newcomer(host::backend::CreateLocalServerObject(kProgId));
  EXPECT_EQ(newcomer.read("Version"), Variant(0.9));
}

TEST(ServerRobustness, PeersOfAnotherUserAreRefused) {
  TempRuntimeDir runtime;
  LogLines log;
  standin::ServerOptions options = Options(log);
  options.allowed_uid = ::geteuid() + 1;
  ServedHost served(MakeTestHost(std::make_shared<std::atomic<int>>(0)), options);
  try {
    host::backend::CreateLocalServerObject(kProgId);
    ADD_FAILURE() << "connected";
  } catch (const platform::EOleSysError& e) {
    EXPECT_EQ(e.status(), host::posix::kStatusAccessDenied);
    EXPECT_EQ(e.message(), "Access is denied: the host serves only its own user.");
  }
  EXPECT_TRUE(log.Contains("refused a connection from uid " + std::to_string(::geteuid())));
  EXPECT_EQ(served.server().open_connections(), 0u);
}

TEST(ServerRobustness, AClientThatDoesNotTakeItsRepliesIsDropped) {
  TempRuntimeDir runtime;
  LogLines log;
  standin::ServerOptions options = Options(log);
  options.send_timeout = std::chrono::milliseconds(100);
  ServedHost served(MakeTestHost(std::make_shared<std::atomic<int>>(0)), options);
  AutoObject bystander(host::backend::CreateLocalServerObject(kProgId));

  RawClient greedy(served.server().socket_path());
  const wire::Handle root = greedy.Connect();
  greedy.Send(wire::LookupRequest{root, "Echo"});
  const auto echo = std::get<wire::LookedUpReply>(greedy.Receive().value()).member;
  // Asks for 1 MiB replies, many times over, and reads none of them.
  const wire::InvokeRequest big{
      root, echo, host::CallForm::Call, {{Variant(std::string(1 << 20, 'x'))}}};
  try {
    for (int i = 0; i < 64; ++i) greedy.Send(big);
  } catch (const std::runtime_error&) {
    // The server has already hung up on it.
  }
  EXPECT_TRUE(Eventually([&] { return log.Contains("does not take its replies"); }));
  EXPECT_EQ(bystander.read("Version"), Variant(0.9));
}

}  // namespace
}  // namespace transport_test
