// The host of the transport tests: objects whose members are plain
// functions over the arguments, each counting itself alive, so that a test
// can see when the server has let go of it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "harness/fake_object.h"
#include "host/dispatch.h"

namespace transport_test {

using harness::FakeObject;

// The root object of most tests, with these members:
//   Version            -> R8 0.9
//   FormOf             -> the call form it was invoked in, as I4 0 read, 1 call, 2 write
//   Echo(v)            -> v
//   Big(n)             -> a text of n bytes
//   Swap(&a, &b)       swaps two by-reference values
//   Fill(&a, ...)      stores BSTR "filled <i>" in every by-reference argument
//   Child(n)           -> a new object whose Index is n
//   TypedChild(n)      -> the same, of the declared type "Child"
//   Kept               -> the one object that the root keeps (made on first use), Index 0
//   IndexOf(object)    -> the Index of an object passed back to the host
//   Fail               raises the host exception "The host broke.  \r\n"
//   FailStatus         raises status 0x80004005 "Unspecified error"
//   Throw              throws a plain std::runtime_error "plain failure"
// `alive`, where given, counts the root and every child while they exist.
std::shared_ptr<FakeObject> MakeTestHost(std::shared_ptr<std::atomic<int>> alive = nullptr);

}  // namespace transport_test
