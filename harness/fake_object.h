// A host object of a test's own, for the tests, the benchmarks and the
// fuzzers: members by name, each answered by a function of the caller, a
// declared type where one is given, and (when asked) a record of every
// lookup and invocation. A name it has no member of is missing, unless it
// stands in front of a target that has it; an invocation of an id it never
// gave fails with "Member not found.".
//
//   auto object = std::make_shared<harness::FakeObject>();
//   object->Add("Echo", [](host::CallForm, std::span<host::Arg> args) { return args[0].value; });
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dispatch.h"

namespace harness {

class FakeObject : public host::Dispatch {
 public:
  using Member = std::function<host::Variant(host::CallForm form, std::span<host::Arg> args)>;

  struct Invocation {
    std::string member;
    host::CallForm form;
    std::vector<host::Arg> args;  // as they arrived
  };

  FakeObject() = default;
  // Counts itself in `alive` for as long as it exists.
  explicit FakeObject(std::shared_ptr<std::atomic<int>> alive);
  ~FakeObject() override;
  FakeObject(const FakeObject&) = delete;
  FakeObject& operator=(const FakeObject&) = delete;

  // Adds a member; a second one of the same name is never reached.
  void Add(std::string name, Member member);

  bool Lookup(std::string_view name, host::MemberId& id) override;
  host::Variant Invoke(host::MemberId id, host::CallForm form, std::span<host::Arg> args) override;
  std::string DeclaredType() const override { return type; }

  // Passes a call of the target's member `name` on to it, for a member
  // that answers some calls itself and leaves the others to the target.
  host::Variant PassOn(std::string_view name, host::CallForm form, std::span<host::Arg> args);

  std::string type;     // the declared type; none by default
  bool record = false;  // keep `lookups` and `invocations`
  // Where set, a name it has no member of is looked up on the target and,
  // when found there, becomes a member that passes its calls on.
  host::ObjectRef target;
  std::vector<std::string> lookups;
  std::vector<Invocation> invocations;

 private:
  static constexpr host::MemberId kFirstId = 100;

  std::shared_ptr<std::atomic<int>> alive_;
  std::vector<std::pair<std::string, Member>> members_;
};

}  // namespace harness
