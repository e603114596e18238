// Where the server's socket lives: the directory's safety checks, the
// socket's name, and what a server finds there when it starts and leaves
// behind when it ends.
#include "host/wire/rendezvous.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "harness/runtime_dir.h"
#include "harness/served_host.h"
#include "host/backend.h"
#include "host/dispatch.h"
#include "host/posix/local_server_client.h"
#include "host/status.h"
#include "host/wire/local_socket.h"
#include "host/wire/unique_fd.h"
#include "platform/error.h"
#include "standin/server/socket_server.h"
#include "tests/transport/fake_host.h"

namespace transport_test {

using harness::ConnectStatus;
using harness::kProgId;

namespace {

namespace fs = std::filesystem;
using host::posix::CheckDirectory;
using host::posix::RendezvousError;

host::ObjectRef TestHost() { return MakeTestHost(); }

TEST(Rendezvous, TheDirectoryFollowsTheRuntimeDirectory) {
  harness::TempRuntimeDir runtime;
  EXPECT_EQ(host::posix::RendezvousDirectory(), runtime.path() + "/vok-automation");
  EXPECT_EQ(host::posix::SocketPath(kProgId), runtime.path() + "/vok-automation/VOK.App.sock");
  const std::string per_user = "/tmp/vok-automation-" + std::to_string(::geteuid());
  // An empty or relative value counts as not set, and so gives the same directory in /tmp as no
  // value at all.
  for (const char* unusable : {"", "relative/dir"}) {
    ::setenv("XDG_RUNTIME_DIR", unusable, 1);
    EXPECT_EQ(host::posix::RendezvousDirectory(), per_user) << "'" << unusable << "'";
  }
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(host::posix::RendezvousDirectory(), per_user);
}

TEST(Rendezvous, SocketNamesKeepOnlySafeCharacters) {
  const struct {
    const char* prog_id;
    const char* file;
  } cases[] = {
      {"VOK.App", "VOK.App.sock"},
      {"My_Host-2.App", "My_Host-2.App.sock"},
      {"../../etc/passwd", "....etcpasswd.sock"},
      {"a b/c\\d\xC3\xA9", "abcd.sock"},
  };
  // Characters outside the allowed set are dropped, not replaced: "../../etc/passwd" keeps its
  // dots but loses its slashes, so the name stays inside the directory, and the two bytes of the
  // last letter in the fourth case both go.
  for (const auto& c : cases) EXPECT_EQ(host::posix::SocketFileName(c.prog_id), c.file);
}

TEST(Rendezvous, ASocketPathTooLongForAnAddressIsRefused) {
  harness::TempRuntimeDir runtime;
  // The name alone is longer than the 108 bytes a Unix socket address has for its path on Linux,
  // whatever directory comes before it.
  EXPECT_THROW(host::posix::SocketPath(std::string(120, 'x')), RendezvousError);
}

TEST(Rendezvous, TheServerMakesTheDirectoryPrivate) {
  harness::TempRuntimeDir runtime;
  // The umask holds for the whole process and masks whatever the server creates, so the modes
  // below come about only if the server sets them itself. It is put back right after, before it
  // can affect other files.
  const mode_t old_mask = ::umask(0777);  // would leave no bits at all
  standin::SocketServer server(kProgId, TestHost());
  ::umask(old_mask);
  struct stat info;
  ASSERT_EQ(::lstat(runtime.rendezvous().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::lstat(server.socket_path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // lstat looks at the socket file itself; no bit for group or others may be set, while the
  // owner's bits are left open.
  EXPECT_EQ(info.st_mode & 0077, 0u);
}

// One way to spoil the directory. make builds it at dir, with parent for anything it needs beside
// it, and complaint is the part of the error text that must name this fault.
struct UnsafeDirectory {
  const char* name;
  std::function<void(const std::string& dir, const std::string& parent)> make;
  const char* complaint;
  bool needs_root = false;
};

TEST(Rendezvous, AnUnsafeDirectoryIsRefusedByServerAndClient) {
  const UnsafeDirectory cases[] = {
      {"open to others",
       [](const std::string& dir, const std::string&) {
         fs::create_directory(dir);
         ::chmod(dir.c_str(), 0755);
       },
       "its mode is 0755, not 0700"},
      {"owned by another user",
       [](const std::string& dir, const std::string&) {
         // The mode is right here, so the owner is the only fault left to find.
         fs::create_directory(dir);
         ::chmod(dir.c_str(), 0700);
         ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
       },
       "it belongs to user nobody (uid 65534)", true},
      {"a symbolic link",
       [](const std::string& dir, const std::string& parent) {
         // The target is a private directory of the same user, so a check that followed the link
         // would accept it.
         fs::create_directory(parent + "/elsewhere");
         ::chmod((parent + "/elsewhere").c_str(), 0700);
         fs::create_directory_symlink(parent + "/elsewhere", dir);
       },
       "it is a symbolic link"},
      {"a plain file",
       [](const std::string& dir, const std::string&) { std::ofstream(dir) << "x"; },
       "it is not a directory"},
  };
  // Each fault is met three ways: by the check itself, by a server starting and by a client
  // connecting. The server repeats the complaint in its own error; the client gives just a status.
  for (const UnsafeDirectory& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) {
      GTEST_LOG_(INFO) << "skipped: changing a directory's owner needs root";
      continue;
    }
    harness::TempRuntimeDir runtime;
    c.make(runtime.rendezvous(), runtime.path());
    try {
      CheckDirectory(runtime.rendezvous());
      ADD_FAILURE() << "accepted";
    } catch (const RendezvousError& e) {
      EXPECT_NE(std::string(e.what()).find(c.complaint), std::string::npos) << e.what();
      // XDG_RUNTIME_DIR is what is in use: no advice to set it.
      EXPECT_EQ(std::string(e.what()).find("XDG_RUNTIME_DIR"), std::string::npos) << e.what();
    }
    try {
      standin::SocketServer server(kProgId, TestHost());
      ADD_FAILURE() << "served";
    } catch (const standin::Error& e) {
      EXPECT_EQ(e.kind(), standin::Error::Kind::NotServed);
      EXPECT_NE(std::string(e.what()).find(c.complaint), std::string::npos) << e.what();
    }
    EXPECT_EQ(ConnectStatus(), host::kStatusAccessDenied);
  }
}

// Without XDG_RUNTIME_DIR the directory is /tmp/vok-automation-<uid>, whose
// name anyone can take first: the refusal says whose it is and how to get
// round it.
TEST(Rendezvous, ATakenDirectoryUnderTmpIsRefusedWithItsOwnerAndTheWayRound) {
  // The expected texts name uid 0, so the test needs root for them as well as for the change of
  // owner.
  if (::geteuid() != 0) GTEST_SKIP() << "changing a directory's owner needs root";
  const struct {
    const char* name;
    uid_t owner;
    bool link;
    const char* complaint;
  } cases[] = {
      {"owned by a user", 65534, false, "it belongs to user nobody (uid 65534), not to uid 0."},
      {"owned by a uid without a user", 54321, false, "it belongs to uid 54321, not to uid 0."},
      {"a symbolic link", 0, true, "it is a symbolic link."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The check gets this path directly, so the real entry in /tmp is not touched. XDG_RUNTIME_DIR
    // is unset only after this line, because the object here sets it.
    harness::TempRuntimeDir scratch;  // a directory standing in for /tmp's entry
    const std::string dir = scratch.path() + "/vok-automation-0";
    if (c.link) {
      fs::create_directory_symlink(scratch.path(), dir);
    } else {
      fs::create_directory(dir);
      ::chmod(dir.c_str(), 0700);
      ASSERT_EQ(::chown(dir.c_str(), c.owner, c.owner), 0);
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    try {
      CheckDirectory(dir);
      ADD_FAILURE() << "accepted";
    } catch (const RendezvousError& e) {
      // Compared in full, unlike above: with XDG_RUNTIME_DIR unset the advice must follow the
      // complaint. Uid 54321 has no user name, so its text gives the number alone.
      EXPECT_EQ(std::string(e.what()),
                "Refusing " + dir + ": " + c.complaint +
                    " Setting XDG_RUNTIME_DIR to a directory of your own avoids it.");
    }
  }
}

TEST(Rendezvous, WithoutAServerTheClassIsNotRegistered) {
  harness::TempRuntimeDir runtime;
  EXPECT_EQ(ConnectStatus(), host::kStatusClassNotRegistered);  // no directory yet
  host::posix::PrepareDirectory(runtime.rendezvous());
  EXPECT_EQ(ConnectStatus(), host::kStatusClassNotRegistered);  // no socket in it
}

// Leaves a socket file behind with nobody listening on it, as a server that
// was killed does.
void LeaveStaleSocket(const std::string& path) {
  // Bound but never listened on. Closing the descriptor at the end of the function does not remove
  // the file, so later connections are refused.
  host::posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  const sockaddr_un address = host::posix::LocalAddress(path);
  ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

TEST(Rendezvous, AStaleSocketIsUnavailableUntilANewServerReplacesIt) {
  harness::TempRuntimeDir runtime;
  host::posix::PrepareDirectory(runtime.rendezvous());
  const std::string path = host::posix::SocketPath(kProgId);
  LeaveStaleSocket(path);
  EXPECT_EQ(ConnectStatus(), host::kStatusServerUnavailable);

  // bind() fails on a path that exists, so the new server has to get the dead file out of the way.
  standin::SocketServer server(kProgId, TestHost());
  EXPECT_EQ(server.socket_path(), path);
}

TEST(Rendezvous, ALiveServerIsNotReplaced) {
  harness::TempRuntimeDir runtime;
  // This server never runs Serve(), so a server must count as live from its construction on.
  standin::SocketServer first(kProgId, TestHost());
  try {
    standin::SocketServer second(kProgId, TestHost());
    ADD_FAILURE() << "a second server took over";
  } catch (const standin::Error& e) {
    EXPECT_NE(std::string(e.what()).find("another server already serves it"), std::string::npos)
        << e.what();
  }
  // The failed start must not remove a socket that belongs to the first server.
  EXPECT_TRUE(fs::exists(first.socket_path()));
}

TEST(Rendezvous, SomethingElseAtTheSocketPathIsLeftAlone) {
  harness::TempRuntimeDir runtime;
  host::posix::PrepareDirectory(runtime.rendezvous());
  const std::string path = host::posix::SocketPath(kProgId);
  std::ofstream(path) << "not a socket";
  // A regular file is no leftover of a server, so the start fails rather than delete it.
  EXPECT_THROW(standin::SocketServer(kProgId, TestHost()), standin::Error);
  EXPECT_TRUE(fs::is_regular_file(path));
}

TEST(Rendezvous, TheServerRemovesItsSocketWhenItEnds) {
  harness::TempRuntimeDir runtime;
  std::string path;
  {
    standin::SocketServer server(kProgId, TestHost());
    path = server.socket_path();
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path));
  // Had the file stayed, clients would get kStatusServerUnavailable instead, as with the stale
  // socket.
  EXPECT_EQ(ConnectStatus(), host::kStatusClassNotRegistered);
}

}  // namespace
}  // namespace transport_test
