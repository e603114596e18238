// Serving one object under a programmatic identifier as a COM local
// server, for as long as a ClassServer lives:
// - the identifier is mapped to the server's class id where the system's
//   class lookup finds it: the user's classes (HKCU\Software\Classes), and
//   the machine's (HKLM\Software\Classes) where this user may write there,
//   as some systems (wine) look only there. An entry that was there before
//   is put back at the end; one of ours left by an earlier run is replaced.
// - a class object is registered (CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE),
//   so that every client's CoCreateInstance reaches this running process
//   and gets a new reference to the served object.
// The thread must have entered a single-threaded apartment and must pump
// messages while clients call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/variant.h"
#include "platform/windows/windows_api.h"
#include "standin/com_server/server_dispatch.h"
#include "standin/model/error.h"

namespace standin::com {

// The class id under which the stand-in host serves its application.
extern const CLSID kStandInHostClassId;

class ClassServer {
 public:
  // Serves `object` through the given kind of dispatch. Raises
  // Error (NotServed) when the identifier cannot be registered in any place
  // or the class object cannot be registered.
  ClassServer(const std::string& prog_id, const CLSID& class_id, host::ObjectRef object,
              DispatchKind kind = DispatchKind::Own);
  ~ClassServer();
  ClassServer(const ClassServer&) = delete;
  ClassServer& operator=(const ClassServer&) = delete;

 private:
  struct Entry {
    HKEY root;
    bool created_key;                      // the identifier's key is ours
    std::optional<std::wstring> previous;  // the class id it held before
  };
  void MapProgId();
  void UnmapProgId();

  std::wstring prog_id_;
  std::wstring class_id_;
  std::vector<Entry> entries_;
  DWORD cookie_ = 0;
};

}  // namespace standin::com
