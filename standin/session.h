// A session of the stand-in host: one scenario loaded, its application
// object served to a plug-in (in process or through a server), and what
// happened kept for the result (standin/files/result_json.h writes it). A
// session is used from one thread at a time. Host objects handed out keep
// working while the session lives; after it has gone every call on them
// fails with the status of a server that is no longer there.
#pragma once

#include <memory>
#include <vector>

#include "host/object_ref.h"
#include "standin/model/model.h"
#include "standin/model/scenario.h"

namespace standin {

class Trace;

class Session {
 public:
  explicit Session(Scenario scenario);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // A new reference to the application object ("VOK.App").
  host::ObjectRef App();

  // Whether the host tells the type of each object it hands out (on by
  // default), so that a client may share member ids among all objects of a
  // kind; off, it is a host that tells nothing beyond each object. Set it
  // before the first object is handed out.
  void DeclareTypes(bool on);
  bool declares_types() const;

  Level& level();
  EditorState& state();
  const Scenario& before() const;  // the scenario as it was loaded
  const Scenario& now() const;     // the scenario as it stands now
  Scenario Snapshot() const;       // a copy of now()
  const Trace& trace() const;
  int lookups() const;  // name lookups, counted apart from the invocations

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standin
