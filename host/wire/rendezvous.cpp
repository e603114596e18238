/*
 * Derives a socket's path from an identifier and makes sure the directory around it belongs to the
 * effective user alone. SocketPath only composes and measures the name, without touching the file
 * system. PrepareDirectory creates the directory if needed, and CheckDirectory judges it whether
 * it was just made or found.
 */
#include "host/wire/rendezvous.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host::posix {
namespace {

bool KeptInFileName(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

std::string OctalMode(mode_t mode) {
  char text[8];
  // The mask drops the file type bits but keeps setuid, setgid and sticky: 040755 gives "0755".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// "user mallory (uid 1001)", or "uid 1001" when the uid names no user.
std::string Owner(uid_t uid) {
  std::vector<char> buffer(16 * 1024);
  passwd entry{};
  passwd* found = nullptr;
  const std::string id = "uid " + std::to_string(uid);
  // A lookup that finds nobody returns 0 with a null result, so both are tested; a failed lookup
  // only makes the message plainer.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return id;
  }
  return std::string("user ") + found->pw_name + " (" + id + ")";
}

bool RuntimeDirectorySet() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative or empty value counts as unset, so the path does not depend on the working
  // directory.
  return runtime != nullptr && runtime[0] == '/';
}

// Under /tmp anyone can take the directory's name first; a directory of
// the user's own named by XDG_RUNTIME_DIR cannot be taken.
std::string Remedy() {
  return RuntimeDirectorySet() ? ""
                               : " Setting XDG_RUNTIME_DIR to a directory of your own avoids it.";
}

}  // namespace

std::string RendezvousDirectory() {
  if (RuntimeDirectorySet()) return std::string(std::getenv("XDG_RUNTIME_DIR")) + "/vok-automation";
  return "/tmp/vok-automation-" + std::to_string(::geteuid());
}

// Slashes are dropped, so the name cannot lead out of the directory. Different identifiers can
// share a name: "A/B" and "AB" both give "AB.sock".
std::string SocketFileName(std::string_view prog_id) {
  std::string name;
  for (char c : prog_id) {
    if (KeptInFileName(c)) name += c;
  }
  return name + ".sock";
}

std::string SocketPath(std::string_view prog_id) {
  return SocketPath(RendezvousDirectory(), prog_id);
}

std::string SocketPath(const std::string& directory, std::string_view prog_id) {
  std::string path = directory + "/" + SocketFileName(prog_id);
  // Equal length is refused as well, to leave room for the terminating zero, the same bound as in
  // LocalAddress.
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    throw RendezvousError("The socket path " + path + " is too long for a local socket.");
  }
  return path;
}

bool CheckDirectory(const std::string& directory) {
  struct stat info;
  // lstat examines the entry itself; stat would follow a symbolic link and the test below would
  // never see one.
  if (::lstat(directory.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    throw RendezvousError("Cannot examine " + directory + ": " + std::strerror(errno) + ".");
  }
  if (S_ISLNK(info.st_mode)) {
    throw RendezvousError("Refusing " + directory + ": it is a symbolic link." + Remedy());
  }
  if (!S_ISDIR(info.st_mode)) {
    throw RendezvousError("Refusing " + directory + ": it is not a directory.");
  }
  if (info.st_uid != ::geteuid()) {
    throw RendezvousError("Refusing " + directory + ": it belongs to " + Owner(info.st_uid) +
                          ", not to uid " + std::to_string(::geteuid()) + "." + Remedy());
  }
  // The special bits count too, so 01700 is refused like 0755.
  if ((info.st_mode & 07777) != 0700) {
    throw RendezvousError("Refusing " + directory + ": its mode is " + OctalMode(info.st_mode) +
                          ", not 0700.");
  }
  return true;
}

void PrepareDirectory(const std::string& directory) {
  if (CheckDirectory(directory)) return;
  if (::mkdir(directory.c_str(), 0700) == 0) {
    // The umask may have taken bits away.
    ::chmod(directory.c_str(), 0700);
  } else if (errno != EEXIST) {
    // EEXIST is no failure here: another process may have made the directory since the first
    // check, and the second check decides.
    throw RendezvousError("Cannot create " + directory + ": " + std::strerror(errno) + ".");
  }
  // An entry made by someone else in the meantime is checked like any other.
  if (!CheckDirectory(directory)) {
    throw RendezvousError("Cannot create " + directory + ": it vanished.");
  }
}

}  // namespace host::posix
