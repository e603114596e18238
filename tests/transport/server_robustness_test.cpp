// The socket server against clients that break the rules: each is answered
// with an error and dropped, and the others go on being served.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/auto_object.h"
#include "host/backend.h"
#include "host/posix/local_server_client.h"
#include "host/wire/rendezvous.h"
#include "host/status.h"
#include "platform/error.h"
#include "tests/transport/fake_host.h"
#include "tests/transport/malformed_frames.h"
#include "tests/transport/raw_client.h"
#include "harness/runtime_dir.h"
#include "harness/served_host.h"

namespace transport_test {

using harness::ServedHost;
using harness::Eventually;
using harness::ConnectStatus;
using harness::kProgId;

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
  harness::TempRuntimeDir runtime;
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
    EXPECT_EQ(failed->status, host::kStatusProtocolError);
    EXPECT_NE(failed->description.find("protocol error"), std::string::npos) << failed->description;
    EXPECT_FALSE(raw.Receive().has_value()) << "the connection stays open";

    EXPECT_EQ(bystander.read("Version"), Variant(0.9));
  }
  EXPECT_TRUE(log.Contains("malformed message"));
  AutoObject newcomer(host::backend::CreateLocalServerObject(kProgId));
  EXPECT_EQ(newcomer.read("Version"), Variant(0.9));
}

TEST(ServerRobustness, PeersOfAnotherUserAreRefused) {
  harness::TempRuntimeDir runtime;
  LogLines log;
  standin::ServerOptions options = Options(log);
  options.allowed_uid = ::geteuid() + 1;
  ServedHost served(MakeTestHost(std::make_shared<std::atomic<int>>(0)), options);
  try {
    host::backend::CreateLocalServerObject(kProgId);
    ADD_FAILURE() << "connected";
  } catch (const platform::EOleSysError& e) {
    EXPECT_EQ(e.status(), host::kStatusAccessDenied);
    EXPECT_EQ(e.message(), "Access is denied: the host serves only its own user.");
  }
  EXPECT_TRUE(log.Contains("refused a connection from uid " + std::to_string(::geteuid())));
  EXPECT_EQ(served.server().open_connections(), 0u);
}

// The handle of "Echo" on a raw client's root.
host::MemberId EchoOf(RawClient& raw, wire::Handle root) {
  raw.Send(wire::LookupRequest{root, "Echo"});
  return std::get<wire::LookedUpReply>(raw.Receive().value()).member;
}

TEST(ServerRobustness, RepliesWaitForAClientThatIsSlowToReadThem) {
  harness::TempRuntimeDir runtime;
  ServedHost served(MakeTestHost(std::make_shared<std::atomic<int>>(0)));
  AutoObject bystander(host::backend::CreateLocalServerObject(kProgId));

  RawClient slow(served.server().socket_path());
  const wire::Handle root = slow.Connect();
  const host::MemberId echo = EchoOf(slow, root);
  // Four 1 MiB replies are far more than the socket takes; the rest waits.
  for (char c : {'a', 'b', 'c', 'd'}) {
    slow.Send(wire::InvokeRequest{
        root, echo, host::CallForm::Call, {{Variant(std::string(1 << 20, c))}}});
  }
  ASSERT_TRUE(Eventually([&] { return served.server().held_bytes() > (1u << 20); }));

  // The others are served while it waits (a reply timeout well below the
  // time a blocked send would hold the loop).
  host::posix::SetReplyTimeout(std::chrono::seconds(5));
  EXPECT_EQ(bystander.read("Version"), Variant(0.9));
  host::posix::SetReplyTimeout(host::posix::kDefaultReplyTimeout);

  for (char c : {'a', 'b', 'c', 'd'}) {
    const auto reply = std::get<wire::InvokedReply>(slow.Receive().value());
    EXPECT_EQ(reply.result, Variant(std::string(1 << 20, c)));
  }
  EXPECT_EQ(served.server().open_connections(), 2u);
  EXPECT_TRUE(Eventually([&] { return served.server().held_bytes() == 0; }));
}

TEST(ServerRobustness, AClientThatDoesNotTakeItsRepliesIsDropped) {
  harness::TempRuntimeDir runtime;
  LogLines log;
  standin::ServerOptions options = Options(log);
  options.max_pending_reply_bytes = 4u << 20;
  ServedHost served(MakeTestHost(std::make_shared<std::atomic<int>>(0)), options);
  AutoObject bystander(host::backend::CreateLocalServerObject(kProgId));

  RawClient greedy(served.server().socket_path());
  const wire::Handle root = greedy.Connect();
  const host::MemberId echo = EchoOf(greedy, root);
  // Asks for 1 MiB replies, many times over, and reads none of them.
  const wire::InvokeRequest big{
      root, echo, host::CallForm::Call, {{Variant(std::string(1 << 20, 'x'))}}};
  try {
    for (int i = 0; i < 16; ++i) greedy.Send(big);
  } catch (const std::runtime_error&) {
    // The server has already hung up on it.
  }
  EXPECT_TRUE(Eventually([&] { return log.Contains("does not take its replies"); }));
  EXPECT_TRUE(Eventually([&] { return served.server().open_connections() == 1; }));
  EXPECT_EQ(served.server().held_bytes(), 0u);
  EXPECT_EQ(bystander.read("Version"), Variant(0.9));
}

// What a client that the server refused was told.
std::string RefusalOf(const std::string& socket_path) {
  RawClient raw(socket_path);
  const std::optional<wire::Reply> reply = raw.Receive();
  if (!reply) return "closed without a word";
  const auto* failed = std::get_if<wire::FailedReply>(&*reply);
  if (failed == nullptr) return "not a failure";
  if (raw.Receive().has_value()) return "a reply after the refusal";
  return failed->description;
}

TEST(ServerRobustness, ConnectionsBeyondTheCapAreRefusedAtOnce) {
  harness::TempRuntimeDir runtime;
  LogLines log;
  ServedHost served(MakeTestHost(std::make_shared<std::atomic<int>>(0)), Options(log));
  const std::string path = served.server().socket_path();
  std::vector<std::unique_ptr<RawClient>> held;
  for (std::size_t i = 0; i < standin::kMaxConnections; ++i) {
    held.push_back(std::make_unique<RawClient>(path));
  }
  ASSERT_TRUE(Eventually([&] {
    return served.server().open_connections() == standin::kMaxConnections;
  }));

  // Told so at once, not left to wait for the reply timeout.
  host::posix::SetReplyTimeout(std::chrono::seconds(30));
  EXPECT_EQ(ConnectStatus(), host::kStatusServerTooBusy);
  host::posix::SetReplyTimeout(host::posix::kDefaultReplyTimeout);
  EXPECT_EQ(RefusalOf(path), "The RPC server is too busy to complete this operation.");
  EXPECT_TRUE(log.Contains("refusing connections: 64 are open"));
  EXPECT_EQ(served.server().open_connections(), standin::kMaxConnections);

  // Room again once one of them goes.
  held.pop_back();
  EXPECT_TRUE(Eventually([&] { return ConnectStatus() == 0; }));
  held.front()->Connect();  // those held are served all along
}

TEST(ServerRobustness, TheConnectionHoldingTheMostGoesWhenAllTogetherHoldTooMuch) {
  harness::TempRuntimeDir runtime;
  LogLines log;
  standin::ServerOptions options = Options(log);
  options.max_held_bytes = 1u << 20;
  ServedHost served(MakeTestHost(std::make_shared<std::atomic<int>>(0)), options);
  const std::string path = served.server().socket_path();

  // Each starts an Echo of `size` bytes and sends all of it but its last
  // `kept` bytes; `unfinished` is what they have sent so far together.
  std::size_t unfinished = 0;
  struct Unfinished {
    std::unique_ptr<RawClient> client;
    std::string frame;
    std::size_t sent;
  };
  auto start = [&](std::size_t size, std::size_t kept) {
    auto client = std::make_unique<RawClient>(path);
    const wire::Handle root = client->Connect();
    const host::MemberId echo = EchoOf(*client, root);
    struct None : wire::ObjectMap {
      wire::Handle ToHandle(const host::ObjectRef&) override { return 0; }
      host::ObjectRef FromHandle(wire::Handle, std::string_view) override { return nullptr; }
    } none;
    std::string frame = wire::EncodeRequest(
        wire::InvokeRequest{root, echo, host::CallForm::Call, {{Variant(std::string(size, 'u'))}}},
        none);
    const std::size_t sent = frame.size() - kept;
    client->Send(std::string_view(frame).substr(0, sent));
    unfinished += sent;
    EXPECT_TRUE(Eventually([&] { return served.server().held_bytes() == unfinished; }))
        << served.server().held_bytes() << " held, " << unfinished << " unfinished";
    return Unfinished{std::move(client), std::move(frame), sent};
  };
  Unfinished largest = start(600 << 10, 1);
  Unfinished middle = start(300 << 10, 1);
  EXPECT_EQ(served.server().open_connections(), 2u);

  // 200 KiB more pass the cap: the largest is dropped, the newcomer stays.
  auto newcomer = std::make_unique<RawClient>(path);
  const wire::Handle root = newcomer->Connect();
  const host::MemberId echo = EchoOf(*newcomer, root);
  newcomer->Send(wire::InvokeRequest{
      root, echo, host::CallForm::Call, {{Variant(std::string(200 << 10, 'n'))}}});
  EXPECT_EQ(std::get<wire::InvokedReply>(newcomer->Receive().value()).result,
            Variant(std::string(200 << 10, 'n')));
  EXPECT_FALSE(largest.client->Receive().has_value()) << "the largest is still connected";
  EXPECT_TRUE(log.Contains("dropped a connection holding"));

  // The middle one finishes its request and is answered.
  middle.client->Send(std::string_view(middle.frame).substr(middle.sent));
  EXPECT_EQ(std::get<wire::InvokedReply>(middle.client->Receive().value()).result,
            Variant(std::string(300 << 10, 'u')));
  EXPECT_TRUE(Eventually([&] { return served.server().held_bytes() == 0; }));
}

// The server in a child process that has only `spare` descriptors beyond
// those it starts with.
pid_t StartServerShortOfDescriptors(rlim_t spare) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  rlim_t open = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++open;
  }
  const rlimit lowered{open + spare, open + spare};
  if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) ::_exit(2);
  try {
    standin::SocketServer server(kProgId, MakeTestHost(std::make_shared<std::atomic<int>>(0)));
    server.Serve();
  } catch (...) {
  }
  ::_exit(1);
}

// The processor time a process has used so far, user and system.
std::chrono::milliseconds ProcessorTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the name in parentheses, from the state (field 3) on.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::stoll(field);
    if (number == 15) stime = std::stoll(field);
  }
  return std::chrono::milliseconds((utime + stime) * 1000 / ::sysconf(_SC_CLK_TCK));
}

// How many sockets a process has open.
std::size_t SocketsOf(pid_t pid) {
  std::size_t sockets = 0;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.native().starts_with("socket:")) ++sockets;
  }
  return sockets;
}

TEST(ServerRobustness, OutOfDescriptorsTheServerRefusesAtOnceAndDoesNotSpin) {
  harness::TempRuntimeDir runtime;
  const std::size_t inherited_sockets = SocketsOf(::getpid());
  const pid_t server = StartServerShortOfDescriptors(12);
  ASSERT_GT(server, 0);
  ASSERT_TRUE(Eventually([&] { return ConnectStatus() == 0; }));
  // The connection that found the server up has closed; until the server
  // has let go of it too, it holds a descriptor that the flood below would
  // not take, and would let it run out in the middle of closing it.
  ASSERT_TRUE(Eventually([&] { return SocketsOf(server) == inherited_sockets + 1; }))
      << SocketsOf(server) << " sockets open in the server, " << inherited_sockets
      << " inherited and its listener";

  // Far more connections than the server has descriptors for.
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 24; ++i) {
    held.push_back(std::make_unique<RawClient>(host::posix::SocketPath(kProgId)));
  }
  host::posix::SetReplyTimeout(std::chrono::seconds(30));
  EXPECT_EQ(ConnectStatus(), host::kStatusServerTooBusy) << "not told at once";
  host::posix::SetReplyTimeout(host::posix::kDefaultReplyTimeout);

  // Idle while it cannot accept: a loop that spins on the failing accept
  // would take a processor's whole second here.
  const auto before = ProcessorTime(server);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LT(ProcessorTime(server) - before, std::chrono::milliseconds(200));

  held.clear();
  EXPECT_TRUE(Eventually([&] { return ConnectStatus() == 0; }));
  ::kill(server, SIGKILL);
  int status = 0;
  ::waitpid(server, &status, 0);
}

}  // namespace
}  // namespace transport_test
