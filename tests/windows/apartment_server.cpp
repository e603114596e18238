/*
 * Runs a COM object in a single-threaded apartment on a second thread and passes its interface
 * across as a marshaled stream. The constructor blocks until the stream and thread id are set.
 * Connect then unmarshals the stream, and the destructor's WM_QUIT ends the message loop.
 */
#include "tests/windows/apartment_server.h"

#include "standin/com_server/server_dispatch.h"

namespace windows_test {

using host::com::ComPtr;

// thread_ is declared last, so the other members are initialized before Serve touches them.
ApartmentServer::ApartmentServer(host::ObjectRef object, standin::com::DispatchKind kind)
    : ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      thread_([this, object, kind] { Serve(object, kind); }) {
  WaitForSingleObject(ready_.get(), INFINITE);
}

ApartmentServer::~ApartmentServer() {
  PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
  thread_.join();
}

void ApartmentServer::Serve(host::ObjectRef object, standin::com::DispatchKind kind) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's queue
  thread_id_ = GetCurrentThreadId();
  {
    auto dispatch = ComPtr<IDispatch>::Adopt(standin::com::Serve(object, kind));
    // The marshaled stream keeps the object alive after dispatch is released.
    CoMarshalInterThreadInterfaceInStream(IID_IDispatch, dispatch.get(), &stream_);
  }
  object.reset();
  SetEvent(ready_.get());
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  CoUninitialize();
}

ComPtr<IDispatch> ApartmentServer::Connect() {
  ComPtr<IDispatch> proxy;
  // This call releases the stream, so only the first Connect has one to unmarshal.
  CoGetInterfaceAndReleaseStream(std::exchange(stream_, nullptr), IID_IDispatch, proxy.put_void());
  return proxy;
}

ComPtr<IDispatch> Direct(host::ObjectRef object, standin::com::DispatchKind kind) {
  return ComPtr<IDispatch>::Adopt(standin::com::Serve(std::move(object), kind));
}

}  // namespace windows_test
