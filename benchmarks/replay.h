// The floor of a run: the very host calls that the plug-in made (read from
// the trace of its run), made again straight into a fresh session of the
// stand-in host, with every member id and object known beforehand. What a
// run costs beyond this is the plug-in's own.
#pragma once

#include <cstddef>
#include <vector>

#include "host/dispatch.h"
#include "standin/model/trace.h"
#include "standin/session.h"

namespace bench {

class Replay {
 public:
  // Learns the objects and member ids by making the calls once, on a
  // session of its own loaded with `scenario`.
  Replay(const standin::Scenario& scenario, const standin::Trace& trace);

  // Makes every call on the objects of `session` (loaded with the same
  // scenario); returns the number of calls made.
  std::size_t Run(standin::Session& session) const;

 private:
  struct Call {
    std::size_t target = 0;  // slot of the object called
    host::MemberId member = 0;
    host::CallForm form = host::CallForm::Call;
    std::vector<host::Arg> args;
    std::size_t result = 0;  // slot that the object it gives goes to; 0: none
  };
  std::vector<Call> calls_;
  std::size_t slots_ = 1;  // slot 0 is the application object
};

}  // namespace bench
