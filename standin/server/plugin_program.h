// The program that `vokstandin run --plugin NAME` starts, found and checked
// before anything is served, so that a plug-in that cannot start is refused
// at once instead of after the host is up.
#pragma once

#include <string>

namespace standin {

// The program for `plugin`: a path must name an executable file; a bare
// name is the file of that name in the current folder when there is one
// (as a user who names the program beside them expects), else a program of
// that name on PATH (POSIX; on Windows the current folder only, where the
// runner starts it from). Raises Error (BadInput) saying why there is none.
std::string FindPluginProgram(const std::string& plugin);

// Where a server already serves "VOK.App" at the user's shared socket (the
// place `run --shared-socket` serves at), or empty when none does. Always
// empty on Windows, which has no such socket.
std::string SharedSocketInUse();

}  // namespace standin
