// The component services and local-server objects of Windows: real COM.
#include <chrono>
#include <memory>

#include "host/backend.h"
#include "host/com/com_api.h"
#include "host/com/com_dispatch.h"
#include "host/com/com_status.h"
#include "platform/windows/wide_text.h"

namespace host::backend {

ObjectRef CreateLocalServerObject(std::string_view prog_id) {
  const std::wstring wide = platform::windows::Widen(prog_id);
  const auto start = std::chrono::steady_clock::now();
  CLSID clsid;
  HRESULT status = CLSIDFromProgID(wide.c_str(), &clsid);
  if (FAILED(status)) com::RaiseComStatus(status);
  com::ComPtr<IDispatch> dispatch;
  status = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                            IID_IDispatch, dispatch.put_void());
  com::Requests().connect_ns += static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count());
  if (FAILED(status)) com::RaiseComStatus(status);
  return std::make_shared<com::ComDispatch>(std::move(dispatch),
                                            com::ComDispatch::Role::Application);
}

// The outcome is not tested: a failure shows itself when the host is
// reached.
void StartComponentServices() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void StopComponentServices() {
  com::ForgetTypes();
  CoUninitialize();
}

// COM finds a server by its registration, and the message box has said
// what to do.
std::string FailedConnectionHint() { return {}; }

}  // namespace host::backend
