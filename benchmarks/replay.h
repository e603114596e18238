// The floor of a run: the very host calls that the plug-in made (read from
// the trace of its run), each in the plug-in's form (a result asked for
// only where the plug-in asked for one), made again straight into a fresh
// session of the stand-in host with every member id and object known
// beforehand. Each object it is given is let go of after its last use, as
// the plug-in lets go of its references. What a run costs beyond this is
// the plug-in's own.
//
// A replay can be saved and loaded again, so that it runs as the first
// thing in a fresh process (a cold floor) without the calls that learnt it
// having warmed that process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "host/dispatch.h"

namespace standin {
struct Scenario;
class Session;
class Trace;
}  // namespace standin

namespace bench {

class Replay {
 public:
  // Learns the objects and member ids by making the calls once, on a
  // session of its own loaded with `scenario`.
  Replay(const standin::Scenario& scenario, const standin::Trace& trace);

  // A replay saved by Save; raises std::runtime_error for anything else.
  explicit Replay(std::istream& saved);
  void Save(std::ostream& out) const;

  // Makes every call on the objects of `session` (loaded with the same
  // scenario); returns the number of calls made.
  std::size_t Run(standin::Session& session) const;

 private:
  struct Call {
    std::uint32_t target = 0;  // slot of the object called
    host::MemberId member = 0;
    host::CallForm form = host::CallForm::Call;
    std::uint32_t result = 0;    // slot that the object it gives goes to; 0: none
    std::uint32_t releases = 0;  // slots let go of after the call: the next ones of released_
    std::vector<host::Arg> args;
  };
  std::vector<Call> calls_;
  std::vector<std::uint32_t> released_;
  std::uint32_t slots_ = 1;  // slot 0 is the application object
};

}  // namespace bench
