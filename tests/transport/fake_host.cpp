/*
 * Assembles the root object from small lambdas, each registered under a member name and run with
 * the call form and the arguments. Members that need a certain argument fetch it through ArgAt, so
 * a call with too few ends in a status error. Child objects receive the same `alive` counter as
 * the root.
 */
#include "tests/transport/fake_host.h"

#include <stdexcept>

#include "host/convert.h"
#include "platform/error.h"

namespace transport_test {

using host::Arg;
using host::Variant;

namespace {

// Returns a reference into the caller's span, so that Swap can change the argument in place. The
// index is checked first, as operator[] of a span does not do so.
Arg& ArgAt(std::span<Arg> args, std::size_t i) {
  if (i >= args.size())
    host::RaiseStatus(host::kStatusBadParamCount, "Invalid number of parameters.");
  return args[i];
}

}  // namespace

std::shared_ptr<FakeObject> MakeTestHost(std::shared_ptr<std::atomic<int>> alive) {
  auto root = std::make_shared<FakeObject>(alive);
  root->Add("Version", [](host::CallForm, std::span<Arg>) { return Variant(0.9); });
  root->Add("FormOf", [](host::CallForm form, std::span<Arg>) {
    return Variant(static_cast<std::int32_t>(form));
  });
  root->Add("Echo", [](host::CallForm, std::span<Arg> args) { return ArgAt(args, 0).value; });
  root->Add("Big", [](host::CallForm, std::span<Arg> args) {
    return Variant(std::string(static_cast<std::size_t>(ArgAt(args, 0).value.signed_value()), 'b'));
  });
  root->Add("Swap", [](host::CallForm, std::span<Arg> args) {
    // Only the values change places; each argument keeps its own passing mode.
    std::swap(ArgAt(args, 0).value, ArgAt(args, 1).value);
    return Variant();
  });
  root->Add("Fill", [](host::CallForm, std::span<Arg> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      // By-value arguments are skipped but still counted: for (&a, 5, &b), a becomes "filled 0"
      // and b "filled 2".
      if (args[i].passing != host::Passing::ByValue) {
        args[i].value = Variant("filled " + std::to_string(i));
      }
    }
    return Variant();
  });
  root->Add("Child", [alive](host::CallForm, std::span<Arg> args) {
    auto child = std::make_shared<FakeObject>(alive);
    // Copied out of the arguments, because the child's Index member can be read long after this
    // call has ended.
    const Variant index = ArgAt(args, 0).value;
    child->Add("Index", [index](host::CallForm, std::span<Arg>) { return index; });
    return Variant(host::ObjectRef(child));
  });
  root->Add("TypedChild", [alive](host::CallForm, std::span<Arg> args) {
    auto child = std::make_shared<FakeObject>(alive);
    child->type = "Child";
    const Variant index = ArgAt(args, 0).value;
    child->Add("Index", [index](host::CallForm, std::span<Arg>) { return index; });
    return Variant(host::ObjectRef(child));
  });
  // The outer pointer is a shared slot that the lambda can fill: its by-value captures are const,
  // but what they point to is not. The slot holds the object between calls, so later reads of Kept
  // return the same one.
  auto kept = std::make_shared<std::shared_ptr<FakeObject>>();
  root->Add("Kept", [alive, kept](host::CallForm, std::span<Arg>) {
    if (!*kept) {
      *kept = std::make_shared<FakeObject>(alive);
      (*kept)->Add("Index", [](host::CallForm, std::span<Arg>) { return Variant(0); });
    }
    return Variant(host::ObjectRef(*kept));
  });
  root->Add("IndexOf", [](host::CallForm, std::span<Arg> args) {
    const host::ObjectRef& object = ArgAt(args, 0).value.object();
    if (!object) platform::Raise<platform::EOleException>("no object");
    host::MemberId id = 0;
    // An object without an Index member, such as the root itself, ends here.
    if (!object->Lookup("Index", id)) platform::Raise<platform::EOleException>("no Index");
    return object->Invoke(id, host::CallForm::Read, {});
  });
  // The failing members state their return type, because a body without a return statement would
  // be deduced as void. Each fails in its own way: a host exception, a status code, and an
  // exception of the standard library.
  root->Add("Fail", [](host::CallForm, std::span<Arg>) -> Variant {
    platform::Raise<platform::EOleException>("The host broke.  \r\n");
  });
  root->Add("FailStatus", [](host::CallForm, std::span<Arg>) -> Variant {
    host::RaiseStatus(static_cast<std::int32_t>(0x80004005), "Unspecified error");
  });
  root->Add("Throw", [](host::CallForm, std::span<Arg>) -> Variant {
    throw std::runtime_error("plain failure");
  });
  return root;
}

}  // namespace transport_test
