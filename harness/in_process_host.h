// The plug-in against a stand-in session in this very process, set up as
// the program starts (the processor's floating-point set-up, a decimal
// point) with every message box captured instead of shown. On its end the
// plug-in's process-wide state is cleared, so that the next run starts as
// in a fresh process.
#pragma once

#include <memory>
#include <vector>

#include "host/class_table.h"
#include "platform/message_box.h"
#include "standin/session.h"

namespace harness {

class InProcessHost {
 public:
  InProcessHost();
  ~InProcessHost();  // withdraws; message boxes are shown again
  InProcessHost(const InProcessHost&) = delete;
  InProcessHost& operator=(const InProcessHost&) = delete;

  // Serves the session's application object as "VOK.App", in place of any
  // served before. The session outlives the serving.
  void Serve(standin::Session& session);
  // Clears HostApp and MirrorPlane and ends the serving.
  void Withdraw();

  // Runs the plug-in as the program's entry does: an error that leaves the
  // run is reported as a message box. Returns the exit code, 0 or 1.
  int Run();

  // The message boxes shown, in order.
  std::vector<platform::ShownMessage> messages;

 private:
  std::unique_ptr<host::ClassRegistration> registration_;
};

}  // namespace harness
