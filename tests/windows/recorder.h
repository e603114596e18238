// A host object for the COM tests: it records every lookup and invocation
// and answers by member:
//   Echo   the first argument as it came (Empty without arguments)
//   Bump   changes each by-reference argument: I4 + 1, R8 * 2, text + "!",
//          any -> Currency 1.2345; gives the number of arguments
//   Child  a new Recorder, of the declared type child_type ("" for none)
//   Fail   a host exception "Sector index 7 out of range.\r\n"
//   Deny   the failed status 0x80070005 (access denied)
//   Odd    the failed status 0x8BADF00D, which has no system text
//   Value  a property: a write keeps the value, a read gives it back
//   Give   puts the value that Value keeps into every by-reference argument
#pragma once

#include <memory>
#include <string>

#include "harness/fake_object.h"
#include "host/variant.h"

namespace windows_test {

using Invocation = harness::FakeObject::Invocation;

class Recorder : public harness::FakeObject {
 public:
  Recorder();

  std::string child_type;
  host::Variant value;
  std::shared_ptr<Recorder> last_child;
};

}  // namespace windows_test
