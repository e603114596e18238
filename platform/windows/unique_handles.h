// Owners of the Windows resources that the program holds: a kernel handle,
// an open registry key, a text that the system allocated for the caller
// (FormatMessageW's buffer), and the two handles of a started process. Each
// closes or frees what it holds when it goes, whatever is raised before;
// none can be copied (a copy would close twice), each can be moved.
//
//   platform::windows::RegistryKey key;
//   RegOpenKeyExW(root, path, 0, KEY_READ, key.put());
#pragma once

#include <utility>

#include "platform/windows/windows_api.h"

namespace platform::windows {

// Owns one value of a resource type and hands it to Free when it goes;
// the value-initialised T (a null handle) is none.
template <class T, void (*Free)(T)>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T value) : value_(value) {}
  Owned(Owned&& other) noexcept : value_(std::exchange(other.value_, T{})) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = std::exchange(other.value_, T{});
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  T get() const { return value_; }
  explicit operator bool() const { return value_ != T{}; }
  void reset() {
    if (value_ != T{}) Free(std::exchange(value_, T{}));
  }
  // For an out parameter: frees what is held, then receives a new one.
  T* put() {
    reset();
    return &value_;
  }

 private:
  T value_{};
};

namespace owned {
inline void CloseKernelHandle(HANDLE handle) { CloseHandle(handle); }
inline void CloseRegistryKey(HKEY key) { RegCloseKey(key); }
inline void FreeLocalText(wchar_t* text) { LocalFree(text); }
}  // namespace owned

using UniqueHandle = Owned<HANDLE, owned::CloseKernelHandle>;
using RegistryKey = Owned<HKEY, owned::CloseRegistryKey>;
using LocalText = Owned<wchar_t*, owned::FreeLocalText>;

// What CreateProcessW hands out for a started process: its handle, the
// handle of its first thread, and its id.
struct ProcessHandles {
  explicit ProcessHandles(const PROCESS_INFORMATION& info)
      : process(info.hProcess), thread(info.hThread), id(info.dwProcessId) {}

  UniqueHandle process;
  UniqueHandle thread;
  DWORD id;
};

}  // namespace platform::windows
