// The program's entry (plugin/entry.h) around a run of its own in place of
// the plug-in's, which ends as TWINFOLD_PROBE says: "return" (an orderly
// end), "bad_alloc", "runtime_error", "other" (a thrown int) or "error" (one
// of the program's own error kinds). Lets the tests see the entry's report
// and exit code for every kind of error in a real process.
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/error.h"
#include "plugin/entry.h"

namespace {

void ProbeRun() {
  const char* probe = std::getenv("TWINFOLD_PROBE");
  const std::string how = probe ? probe : "return";
  if (how == "bad_alloc") throw std::bad_alloc();
  if (how == "runtime_error") throw std::runtime_error("lost the thread.");
  if (how == "other") throw 42;
  if (how == "error")
    platform::Raise<platform::EConvertError>("'x' is not a valid floating point value");
}

}  // namespace

int main() { return RunEntry(ProbeRun); }
