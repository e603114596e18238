// The socket server against clients that break the rules: each is answered
// with an error and dropped, and the others go on being served.
#include <fcntl.h>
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

#include "harness/runtime_dir.h"
#include "harness/served_host.h"
#include "host/auto_object.h"
#include "host/backend.h"
#include "host/posix/local_server_client.h"
#include "host/status.h"
#include "host/wire/rendezvous.h"
#include "platform/error.h"
#include "tests/transport/fake_host.h"
#include "tests/transport/malformed_frames.h"
#include "tests/transport/raw_client.h"

namespace transport_test {

using harness::ConnectStatus;
using harness::Eventually;
using harness::kProgId;
using harness::ServedHost;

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
  bool Contains(std::string_view part) { return Count(part) > 0; }
  std::size_t Count(std::string_view part) {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const std::string& line : lines_) count += line.find(part) != std::string::npos;
    return count;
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
  ServedHost served(MakeTestHost(), Options(log));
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

// Sends a malformed message on a connection of its own and waits until the
// server has answered it.
void SendMalformed(const std::string& path) {
  RawClient raw(path);
  raw.Send(std::string(4, '\0'));  // a message of no bytes
  ASSERT_TRUE(raw.Receive().has_value());
}

// A standard error that nobody reads (a pipe left full) does not stop the
// server: notes it does not take at once are left out, and the next note
// that it takes says how many.
TEST(ServerRobustness, AStandardErrorThatNobodyReadsDoesNotStopTheServer) {
  harness::TempRuntimeDir runtime;
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  host::posix::UniqueFd read_end(ends[0]), write_end(ends[1]);
  // Filled without waiting, then made to block again, as a terminal's
  // pipe does for its writer.
  const int flags = ::fcntl(write_end.get(), F_GETFL);
  ::fcntl(write_end.get(), F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, 'x');
  while (::write(write_end.get(), block.data(), block.size()) > 0) {
  }
  ::fcntl(write_end.get(), F_SETFL, flags);

  standin::ServerOptions options;
  options.note_fd = write_end.get();
  options.note_burst = 1000000;
  ServedHost served(MakeTestHost(), options);
  for (int i = 0; i < 300; ++i) SendMalformed(served.server().socket_path());
  AutoObject app(host::backend::CreateLocalServerObject(kProgId));
  EXPECT_EQ(app.read("Version"), Variant(0.9));

  std::string notes(1 << 20, '\0');
  ::fcntl(read_end.get(), F_SETFL, ::fcntl(read_end.get(), F_GETFL) | O_NONBLOCK);
  while (::read(read_end.get(), notes.data(), notes.size()) > 0) {
  }
  SendMalformed(served.server().socket_path());
  const ssize_t n = ::read(read_end.get(), notes.data(), notes.size());
  ASSERT_GT(n, 0);
  notes.resize(static_cast<std::size_t>(n));
  EXPECT_NE(notes.find("vokstandin: closed a connection that sent a malformed message"),
            std::string::npos)
      << notes;
  EXPECT_NE(notes.find("(300 notes before this one were lost"), std::string::npos) << notes;
}

// At most so many notes an interval; how many were left out is noted when
// it is over, or when the server ends.
TEST(ServerRobustness, NotesAreLimitedPerInterval) {
  harness::TempRuntimeDir runtime;
  LogLines log;
  {
    standin::ServerOptions options = Options(log);
    options.note_burst = 3;
    options.note_interval = std::chrono::hours(1);
    ServedHost served(MakeTestHost(), options);
    for (int i = 0; i < 10; ++i) SendMalformed(served.server().socket_path());
    EXPECT_EQ(log.Count("malformed message"), 3u);
  }
  EXPECT_TRUE(log.Contains("7 more notes about clients left out (at most 3 per 3600 s)"));
}

TEST(ServerRobustness, PeersOfAnotherUserAreRefused) {
  harness::TempRuntimeDir runtime;
  LogLines log;
  standin::ServerOptions options = Options(log);
  options.allowed_uid = ::geteuid() + 1;
  ServedHost served(MakeTestHost(), options);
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
  ServedHost served(MakeTestHost());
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
  ServedHost served(MakeTestHost(), options);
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
  ServedHost served(MakeTestHost(), Options(log));
  const std::string path = served.server().socket_path();
  std::vector<std::unique_ptr<RawClient>> held;
  for (std::size_t i = 0; i < standin::kMaxConnections; ++i) {
    held.push_back(std::make_unique<RawClient>(path));
    held.back()->Connect();
  }
  ASSERT_EQ(served.server().open_connections(), standin::kMaxConnections);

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
  EXPECT_EQ(EchoOf(*held.front(), 1), 102u);  // those held are served all along
}

// Connections that say nothing cannot keep a plug-in out: with every place
// taken by them, a new one takes the place of the oldest.
TEST(ServerRobustness, ConnectionsWithoutAHandshakeMakeRoomForANewOne) {
  harness::TempRuntimeDir runtime;
  LogLines log;
  ServedHost served(MakeTestHost(), Options(log));
  const std::string path = served.server().socket_path();
  RawClient served_one(path);
  served_one.Connect();
  std::vector<std::unique_ptr<RawClient>> silent;
  for (std::size_t i = 1; i < standin::kMaxConnections; ++i) {
    silent.push_back(std::make_unique<RawClient>(path));
  }
  ASSERT_TRUE(
      Eventually([&] { return served.server().open_connections() == standin::kMaxConnections; }));

  EXPECT_EQ(ConnectStatus(), 0);
  EXPECT_TRUE(log.Contains("closed the oldest connection that had made no handshake"));
  // The oldest silent one has gone, told that the host is busy; the one
  // that made its handshake stays served.
  const std::optional<wire::Reply> told = silent.front()->Receive();
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(std::get<wire::FailedReply>(*told).status, host::kStatusServerTooBusy);
  EXPECT_FALSE(silent.front()->Receive().has_value());
  EXPECT_EQ(EchoOf(served_one, 1), 102u);
}

// A connection that makes no handshake, or stops in the middle of a
// message, is told so and closed once its time is over; one that has made
// its handshake and is between messages is left alone.
TEST(ServerRobustness, SilentAndHalfSentConnectionsAreClosedAfterTheirTime) {
  harness::TempRuntimeDir runtime;
  LogLines log;
  standin::ServerOptions options = Options(log);
  options.handshake_timeout = std::chrono::milliseconds(50);
  options.message_timeout = std::chrono::milliseconds(50);
  ServedHost served(MakeTestHost(), options);
  const std::string path = served.server().socket_path();

  RawClient between_messages(path);
  between_messages.Connect();
  RawClient silent(path);
  RawClient half_connect(path);
  half_connect.Send(std::string("\x20\x00\x00\x00\x01", 5));
  RawClient half_message(path);
  half_message.Connect();
  half_message.Send(std::string("\x00\x00\x00\x01", 4));  // 16 MiB announced, none sent
  struct Case {
    const char* name;
    RawClient& client;
    const char* told;
  };
  for (const Case& c : {Case{"silent", silent, "no handshake within 50 ms"},
                        Case{"half a connect", half_connect, "no handshake within 50 ms"},
                        Case{"half a message", half_message, "no whole message within 50 ms"}}) {
    const std::optional<wire::Reply> reply = c.client.Receive();
    ASSERT_TRUE(reply.has_value()) << c.name;
    const auto& failed = std::get<wire::FailedReply>(*reply);
    EXPECT_EQ(failed.status, host::kStatusProtocolError) << c.name;
    EXPECT_NE(failed.description.find(c.told), std::string::npos)
        << c.name << ": " << failed.description;
    EXPECT_FALSE(c.client.Receive().has_value()) << c.name;
  }
  EXPECT_TRUE(log.Contains("closed a connection that sent no handshake within 50 ms"));
  EXPECT_EQ(EchoOf(between_messages, 1), 102u);
  EXPECT_EQ(served.server().open_connections(), 1u);
}

// Every connection has one message handled in its turn: a client that has
// sent a thousand calls at once has the first of them answered before the
// single call of another client waits its turn behind the rest.
TEST(ServerRobustness, EachConnectionHasOneMessageHandledInItsTurn) {
  harness::TempRuntimeDir runtime;
  auto root = std::make_shared<FakeObject>();
  std::vector<int> order;
  root->Add("Note", [&](host::CallForm, std::span<host::Arg> args) {
    order.push_back(static_cast<int>(args[0].value.signed_value()));
    return Variant();
  });
  host::MemberId note = 0;
  ASSERT_TRUE(root->Lookup("Note", note));
  // The calls in one piece: a socket not yet accepted takes that much.
  auto calls = [&](RawClient& client, int first, int count) {
    struct : wire::ObjectMap {
      wire::Handle ToHandle(const host::ObjectRef&) override { return 0; }
      host::ObjectRef FromHandle(wire::Handle, std::string_view) override { return nullptr; }
    } no_objects;
    std::string frames;
    for (int i = first; i < first + count; ++i) {
      std::vector<host::Arg> args{{Variant(i), host::Passing::ByValue}};
      frames +=
          wire::EncodeRequest(wire::InvokeRequest{1, note, host::CallForm::Call, args}, no_objects);
    }
    client.Send(frames);
  };
  // Both have sent everything before the server takes its first turn.
  standin::SocketServer server(kProgId, root);
  RawClient busy(server.socket_path()), other(server.socket_path());
  busy.Send(wire::ConnectRequest{wire::kMagic, wire::kVersion, kProgId});
  calls(busy, 1, 1000);
  other.Send(wire::ConnectRequest{wire::kMagic, wire::kVersion, kProgId});
  calls(other, -1, 1);
  std::thread serving([&] { server.Serve(); });
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(other.Receive().has_value());
  server.Stop();
  serving.join();
  const auto at = std::find(order.begin(), order.end(), -1);
  ASSERT_NE(at, order.end());
  EXPECT_LE(at - order.begin(), 1)
      << "the other client's call came after " << (at - order.begin()) << " of the busy one's";
}

TEST(ServerRobustness, TheConnectionHoldingTheMostGoesWhenAllTogetherHoldTooMuch) {
  harness::TempRuntimeDir runtime;
  LogLines log;
  standin::ServerOptions options = Options(log);
  options.max_held_bytes = 1u << 20;
  ServedHost served(MakeTestHost(), options);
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
    standin::SocketServer server(kProgId, MakeTestHost());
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
