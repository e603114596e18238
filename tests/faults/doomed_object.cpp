/*
 * Puts a forwarding wrapper around a host object and around each object its calls return, all
 * sharing one counter, so the count spans the whole tree.
 */
#include "tests/faults/doomed_object.h"

#include <utility>

namespace faults_test {
namespace {

using host::Variant;

struct Countdown {
  int calls = 0;
  int die_at;
  std::function<void()> die;
};

class DoomedObject : public host::Dispatch {
 public:
  DoomedObject(host::ObjectRef inner, std::shared_ptr<Countdown> countdown)
      : inner_(std::move(inner)), countdown_(std::move(countdown)) {}

  // Lookups don't advance the count; the id is the inner object's own, so Invoke can pass it
  // straight back.
  bool Lookup(std::string_view name, host::MemberId& id) override {
    return inner_->Lookup(name, id);
  }
  Variant Invoke(host::MemberId id, host::CallForm form, std::span<host::Arg> args) override {
    // Counted before forwarding: with die_at 3, two calls reach the host and the third triggers
    // die first.
    if (++countdown_->calls == countdown_->die_at) countdown_->die();
    Variant result = Wrap(inner_->Invoke(id, form, args));
    // Arguments can carry objects out too; left unwrapped, calls on those would go uncounted.
    for (host::Arg& arg : args) arg.value = Wrap(std::move(arg.value));
    return result;
  }

 private:
  Variant Wrap(Variant value) const {
    // A null reference stays bare, since a wrapper would dereference it on first use.
    if (value.type() != host::VarType::Object || !value.object()) return value;
    return Variant(host::ObjectRef(std::make_shared<DoomedObject>(value.object(), countdown_)));
  }

  host::ObjectRef inner_;
  std::shared_ptr<Countdown> countdown_;
};

}  // namespace

host::ObjectRef Doomed(host::ObjectRef app, int die_at, std::function<void()> die) {
  auto countdown = std::make_shared<Countdown>();
  countdown->die_at = die_at;
  countdown->die = std::move(die);
  return std::make_shared<DoomedObject>(std::move(app), std::move(countdown));
}

}  // namespace faults_test
