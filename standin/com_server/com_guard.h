// The last guard of a COM method: no exception may leave one, so that
// what escapes `body` is answered as a status, E_OUTOFMEMORY for a failed
// allocation and E_UNEXPECTED for anything else.
//
//   HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
//     return Guarded([&] { ...; return S_OK; });
//   }
#pragma once

#include <windows.h>

#include <new>

namespace standin::com {

template <class Body>
HRESULT Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace standin::com
