#include "host/com/com_status.h"

#include <utility>

#include "host/com/unique_variant.h"
#include "host/dispatch.h"
#include "platform/windows/system_text.h"

namespace host::com {

std::string SystemText(HRESULT status) {
  return platform::windows::SystemText(static_cast<DWORD>(status));
}

void RaiseComStatus(HRESULT status) { RaiseStatus(status, SystemText(status)); }

void RaiseExcepInfo(EXCEPINFO& info) {
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  // Taken over before the description is converted, which can raise.
  const Bstr source = Bstr::Adopt(std::exchange(info.bstrSource, nullptr));
  const Bstr description = Bstr::Adopt(std::exchange(info.bstrDescription, nullptr));
  const Bstr help_file = Bstr::Adopt(std::exchange(info.bstrHelpFile, nullptr));
  // A method that failed without an error object: a host whose IDispatch
  // the system carries out hands on its failed status in scode alone, with
  // no description. That is a failed status, and is reported as one.
  if (SysStringLen(description.get()) == 0 && FAILED(info.scode)) RaiseComStatus(info.scode);
  RaiseHostException(BstrToUtf8(description.get()));
}

}  // namespace host::com
