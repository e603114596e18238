// Serves a host object from a thread of its own, in an apartment of its
// own, so that calls from the test's apartment go through COM's standard
// marshaling of IDispatch just as calls from another process do.
#pragma once

#include <thread>

#include "host/com/com_api.h"
#include "host/com/com_ptr.h"
#include "host/variant.h"
#include "platform/windows/unique_handles.h"
#include "standin/com_server/server_dispatch.h"

namespace windows_test {

class ApartmentServer {
 public:
  explicit ApartmentServer(host::ObjectRef object,
                           standin::com::DispatchKind kind = standin::com::DispatchKind::Own);
  ~ApartmentServer();

  // A proxy for the served object, usable in the calling apartment.
  host::com::ComPtr<IDispatch> Connect();

 private:
  void Serve(host::ObjectRef object, standin::com::DispatchKind kind);

  IStream* stream_ = nullptr;
  platform::windows::UniqueHandle ready_;
  DWORD thread_id_ = 0;
  std::thread thread_;
};

// A COM object over a host object, for calls in this very apartment.
host::com::ComPtr<IDispatch> Direct(
    host::ObjectRef object, standin::com::DispatchKind kind = standin::com::DispatchKind::Own);

}  // namespace windows_test
