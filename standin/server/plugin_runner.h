// Runs a plug-in against a served host object the way the editor does:
// serves the object under "VOK.App", starts the program, waits for it, and
// gives back how it ended and the message boxes it showed. POSIX serves
// through the local-socket server and reads the boxes from the program's
// standard error; Windows serves as a COM local server and watches the
// boxes' windows.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/object_ref.h"
#include "platform/message_box.h"
#include "standin/model/error.h"

namespace standin {

inline constexpr const char* kHostProgId = "VOK.App";

struct RunOutcome {
  // The program's exit code when it ended by itself.
  std::optional<int> exit_code;
  // Why there is no exit code: the program was ended by a signal, or
  // stopped when it overran its time, or the run was interrupted.
  std::string failure;
  std::vector<platform::ShownMessage> messages;
  // The signal (SIGINT, SIGTERM, SIGHUP) that interrupted the run, 0 for
  // none. The program was stopped then, and what it did so far is kept.
  int interrupted_by = 0;
};

// Where the plug-in finds the host it is run against.
enum class Rendezvous {
  // A place of the run's own that only the plug-in is told of: no other
  // process finds the host, and runs at once do not meet.
  OfTheRun,
  // The user's shared place, where a plug-in started by hand finds it too.
  Shared,
};

// Which IDispatch serves the host's objects through COM: the system's,
// carried out from the stand-in's type library as a real automation server
// does (strict about invoke flags and by-reference types), or the
// stand-in's own. The local-socket server has its own dispatch only.
enum class HostDispatch { System, Own };

#ifdef _WIN32
inline constexpr HostDispatch kDefaultDispatch = HostDispatch::System;
#else
inline constexpr HostDispatch kDefaultDispatch = HostDispatch::Own;
#endif

// How long, once the program has ended, its connections and its standard
// error may stay open (held by a process it started) before they are no
// longer waited for. On POSIX; on Windows COM lets go with the program.
inline constexpr std::chrono::milliseconds kDefaultLinger = std::chrono::seconds(5);

// Serves `app` under kHostProgId, starts `program` with no arguments and
// waits for it, at most `timeout`. The program's other standard-error lines
// are passed on to this process's standard error. On POSIX, SIGINT, SIGTERM
// and SIGHUP are held back while it runs: one of them stops the program
// and ends the run in order, its socket removed; they then stay held back
// for the rest of the process, so that its result can be written whole. COM
// has one place for every host and no signals: there `rendezvous` and
// `linger` are not used. Raises Error: NotServed when the host object
// cannot be served, NotRun when the program cannot be started (or for the
// system's dispatch where there is none).
RunOutcome RunPluginProgram(host::ObjectRef app, const std::string& program,
                            std::chrono::seconds timeout,
                            Rendezvous rendezvous = Rendezvous::OfTheRun,
                            HostDispatch dispatch = kDefaultDispatch,
                            std::chrono::milliseconds linger = kDefaultLinger);

}  // namespace standin
