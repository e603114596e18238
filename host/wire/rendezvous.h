// Where a local server's socket lives, so that its clients find it by the
// programmatic identifier alone.
//
// The directory is $XDG_RUNTIME_DIR/vok-automation when XDG_RUNTIME_DIR is
// an absolute path, else /tmp/vok-automation-<uid>. It must be a directory
// (not a symbolic link) owned by the user with mode 0700; anything else is
// refused, since another user could otherwise plant or watch the socket. The
// socket's file name is the identifier with only [A-Za-z0-9._-] kept, plus
// ".sock": "VOK.App" -> "VOK.App.sock".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace host::posix {

// A directory that is not safe to use, or that cannot be made.
class RendezvousError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string RendezvousDirectory();

// The socket's file name for an identifier ("VOK.App.sock").
std::string SocketFileName(std::string_view prog_id);

// The socket's full path in RendezvousDirectory(), or in `directory`.
// Raise RendezvousError when it does not fit a socket address.
std::string SocketPath(std::string_view prog_id);
std::string SocketPath(const std::string& directory, std::string_view prog_id);

// Checks the directory. Returns false when it does not exist; raises
// RendezvousError when it exists but is not safe to use.
bool CheckDirectory(const std::string& directory);

// Makes the directory (mode 0700) unless it exists, then checks it. Raises
// RendezvousError.
void PrepareDirectory(const std::string& directory);

}  // namespace host::posix
