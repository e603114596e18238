// The stand-in host's objects served through the system's IDispatch: each
// object implements its dual interface of the type library
// (vok_automation.idl), one method per member, each forwarding to the same
// stand-in object, so that the level, the trace, answers and faults behave
// as through the own dispatch. GetIDsOfNames and Invoke go through the
// system (DispGetIDsOfNames, DispInvoke), which checks the invoke flags
// against the member's kind, the types of by-reference arguments against
// their declaration, and coerces by-value arguments; GetTypeInfo gives the
// library's own description of the interface. A host exception is raised
// the way such servers raise it: the method sets an error object
// (SetErrorInfo, announced by ISupportErrorInfo) and returns E_FAIL, which
// the system turns into DISP_E_EXCEPTION with an EXCEPINFO; a failed status
// is returned as it is; a missing member is a name GetIDsOfNames does not
// find.
#pragma once

#include "host/com/com_api.h"
#include "host/object_ref.h"

namespace standin::com {

// Loads the type library from this program's own resource TYPELIB 1, once;
// S_OK, or the status of the failed load (a program built without it).
HRESULT LoadAutomationTypes();

// The library's description of a kind's dual interface as a client sees
// it (TKIND_DISPATCH), with a new reference; null for a kind that it does
// not declare or when the library is not loaded.
ITypeInfo* AutomationTypeInfo(const char* kind);

// A new COM object (one reference, the caller's) for a stand-in host
// object of a declared kind; null for any other object, or when the
// library is not loaded.
IDispatch* MakeDualObject(const host::ObjectRef& object);

}  // namespace standin::com
