// The program's entry (plugin/Twinfold.cpp) around a stand-in for the
// plug-in's run, which ends as TWINFOLD_PROBE says: "return" (an orderly
// end), "bad_alloc", "runtime_error", "other" (a thrown int) or "error" (one
// of the program's own error kinds). Lets the tests see the entry's report
// and exit code for every kind of error in a real process.
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/error.h"
#include "plugin/vok_plugins.h"

host::AutoObject HostApp;
Plane MirrorPlane;

void RunPlugin() {
  const char* probe = std::getenv("TWINFOLD_PROBE");
  const std::string how = probe ? probe : "return";
  if (how == "bad_alloc") throw std::bad_alloc();
  if (how == "runtime_error") throw std::runtime_error("lost the thread.");
  if (how == "other") throw 42;
  if (how == "error")
    platform::Raise<platform::EConvertError>("'x' is not a valid floating point value");
}
