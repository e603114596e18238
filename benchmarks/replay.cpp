/*
 * Turns the trace of a run into a list of calls on numbered object slots, which can be made again
 * without looking up a name or a label. Learning makes each traced call once on a private session
 * to find member ids and to see which calls give objects, then works out after which call each
 * slot is let go of. Save and the stream constructor mirror each other field by field, so a change
 * to one needs the same change in the other. Run walks the calls and the flat release list side by
 * side, each call taking its own count of entries.
 */
#include "benchmarks/replay.h"

#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "standin/files/typed_value_json.h"
#include "standin/objects/host_object.h"
#include "standin/session.h"

namespace bench {
namespace {

const std::string& LabelOf(const host::ObjectRef& object) {
  const auto* served = dynamic_cast<const standin::HostObject*>(object.get());
  if (served == nullptr) throw std::logic_error("an object that the stand-in did not make");
  return served->label();
}

// The form in which the plug-in made the call: a call whose result it did
// not use asked for none.
host::CallForm PluginForm(const standin::TraceEntry& entry) {
  if (!entry.result_asked && entry.form == host::CallForm::Call)
    return host::CallForm::CallNoResult;
  return entry.form;
}

// Both constructor and Save use this header, so changing it makes files saved earlier be refused.
constexpr std::string_view kMagic = "twinfold replay 1\n";

// Writes the raw bytes of the value, in this machine's byte order. The width on file is that of T,
// so callers cast to a fixed type and the reader must name the same one.
template <class T>
void Put(std::ostream& out, T value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::ostream& out, const std::string& text) {
  Put(out, static_cast<std::uint32_t>(text.size()));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

template <class T>
T Get(std::istream& in) {
  T value{};
  if (!in.read(reinterpret_cast<char*>(&value), sizeof value)) {
    throw std::runtime_error("a saved replay cut short");
  }
  return value;
}

// The length comes first, so a text may hold any byte, zeros included, and an empty one is just a
// length of 0.
std::string GetText(std::istream& in) {
  std::string text(Get<std::uint32_t>(in), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    throw std::runtime_error("a saved replay cut short");
  }
  return text;
}

// Numbers, texts and empties as they are; any other value (rare in an
// argument) as its typed JSON text.
enum class Held : std::uint8_t { Empty, Int, Real, Text, Typed };

void PutValue(std::ostream& out, const host::Variant& value) {
  switch (value.type()) {
    case host::VarType::Empty:
      Put(out, Held::Empty);
      return;
    case host::VarType::I4:
      Put(out, Held::Int);
      Put(out, static_cast<std::int32_t>(value.signed_value()));
      return;
    case host::VarType::R8:
      Put(out, Held::Real);
      Put(out, value.real());
      return;
    case host::VarType::Text:
      Put(out, Held::Text);
      PutText(out, value.text());
      return;
    // Types without a case of their own, such as R4, come here, so that their exact type survives
    // the round trip, which a plain number would lose.
    default:
      Put(out, Held::Typed);
      PutText(out, standin::TypedValueToJson(value).dump());
  }
}

host::Variant GetValue(std::istream& in) {
  switch (Get<Held>(in)) {
    case Held::Empty:
      return host::Variant();
    case Held::Int:
      return host::Variant(Get<std::int32_t>(in));
    case Held::Real:
      return host::Variant(Get<double>(in));
    case Held::Text:
      return host::Variant(GetText(in));
    case Held::Typed: {
      const nlohmann::json json = nlohmann::json::parse(GetText(in));
      return standin::ParseTypedValue(standin::JsonAt(json, "argument"));
    }
  }
  // Reached when the kind byte matches no Held value, as the switch has no default.
  throw std::runtime_error("a saved replay with a value of no known kind");
}

}  // namespace

Replay::Replay(const standin::Scenario& scenario, const standin::Trace& trace) {
  standin::Session session(scenario);
  // Slots are numbered in order of first appearance, with the application object at 0.
  std::unordered_map<std::string, std::uint32_t> slot_of{{"App", 0}};
  // Every object is held while learning, so that a label names one object.
  std::vector<host::ObjectRef> objects{session.App()};
  for (const standin::TraceEntry entry : trace) {
    const auto target = slot_of.find(entry.object);
    if (target == slot_of.end()) throw std::logic_error("a call on an unknown " + entry.object);
    Call call;
    call.target = target->second;
    call.form = PluginForm(entry);
    // The id is looked up here, once, and stored with the call, so Run has no look-ups to make.
    if (!objects[call.target]->Lookup(entry.member, call.member)) {
      throw std::logic_error("no member " + entry.member + " on " + entry.object);
    }
    for (std::size_t i = 0; i < entry.args_in.size(); ++i) {
      call.args.push_back({entry.args_in[i], entry.passing[i]});
    }
    // Invoke gets a copy, because it may write to by-reference arguments and the stored call must
    // keep the values that went in.
    std::vector<host::Arg> args = call.args;
    const host::Variant result = objects[call.target]->Invoke(call.member, call.form, args);
    if (result.type() == host::VarType::Object && result.object()) {
      // A label seen before keeps its slot and the new number is dropped; a new label takes the
      // next free one.
      const auto [slot, made] =
          slot_of.emplace(LabelOf(result.object()), static_cast<std::uint32_t>(objects.size()));
      if (made) objects.push_back(result.object());
      call.result = slot->second;
    }
    calls_.push_back(std::move(call));
  }
  slots_ = static_cast<std::uint32_t>(objects.size());

  // An object given by a call lives until the last call on it before a
  // later call gives that slot anew (or the run ends); one never called
  // goes right after the call that gave it. The application object stays.
  std::vector<std::size_t> last_use(slots_, 0);
  std::vector<bool> held(slots_, false);
  std::vector<std::vector<std::uint32_t>> release_after(calls_.size());
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    const Call& call = calls_[i];
    last_use[call.target] = i;
    if (call.result == 0) continue;
    // If the call is itself made on the slot it fills, last_use already equals i. No release is
    // noted then, as storing the result in Run replaces the old reference.
    if (held[call.result] && last_use[call.result] < i) {
      release_after[last_use[call.result]].push_back(call.result);
    }
    held[call.result] = true;
    last_use[call.result] = i;
  }
  // Starts at 1, so the application object is never released.
  for (std::uint32_t slot = 1; slot < slots_; ++slot) {
    if (held[slot]) release_after[last_use[slot]].push_back(slot);
  }
  // Flattens the lists in call order. In the example above, the counts are 0, 1, 1 and released_
  // is 1, 1.
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    calls_[i].releases = static_cast<std::uint32_t>(release_after[i].size());
    released_.insert(released_.end(), release_after[i].begin(), release_after[i].end());
  }
}

void Replay::Save(std::ostream& out) const {
  out.write(kMagic.data(), static_cast<std::streamsize>(kMagic.size()));
  Put(out, slots_);
  Put(out, static_cast<std::uint64_t>(calls_.size()));
  for (const Call& call : calls_) {
    Put(out, call.target);
    Put(out, call.member);
    Put(out, static_cast<std::uint8_t>(call.form));
    Put(out, call.result);
    Put(out, call.releases);
    Put(out, static_cast<std::uint32_t>(call.args.size()));
    for (const host::Arg& arg : call.args) {
      Put(out, static_cast<std::uint8_t>(arg.passing));
      PutValue(out, arg.value);
    }
  }
  Put(out, static_cast<std::uint64_t>(released_.size()));
  for (std::uint32_t slot : released_) Put(out, slot);
}

Replay::Replay(std::istream& in) {
  std::string magic(kMagic.size(), '\0');
  if (!in.read(magic.data(), static_cast<std::streamsize>(magic.size())) || magic != kMagic) {
    throw std::runtime_error("not a saved replay");
  }
  slots_ = Get<std::uint32_t>(in);
  calls_.resize(Get<std::uint64_t>(in));
  for (Call& call : calls_) {
    call.target = Get<std::uint32_t>(in);
    call.member = Get<host::MemberId>(in);
    call.form = static_cast<host::CallForm>(Get<std::uint8_t>(in));
    call.result = Get<std::uint32_t>(in);
    call.releases = Get<std::uint32_t>(in);
    call.args.resize(Get<std::uint32_t>(in));
    for (host::Arg& arg : call.args) {
      arg.passing = static_cast<host::Passing>(Get<std::uint8_t>(in));
      arg.value = GetValue(in);
    }
    // Run indexes its objects by these numbers without checking them, so they are checked on
    // loading.
    if (call.target >= slots_ || call.result >= slots_) {
      throw std::runtime_error("a saved replay that names an object it has no place for");
    }
  }
  released_.resize(Get<std::uint64_t>(in));
  std::uint64_t releases = 0;
  for (const Call& call : calls_) releases += call.releases;
  // Run moves through released_ by these counts alone, so a larger sum would carry it past the
  // end.
  if (releases != released_.size()) throw std::runtime_error("a saved replay that does not add up");
  for (std::uint32_t& slot : released_) {
    slot = Get<std::uint32_t>(in);
    if (slot >= slots_)
      throw std::runtime_error("a saved replay that names an object it has no place for");
  }
}

std::size_t Replay::Run(standin::Session& session) const {
  std::vector<host::ObjectRef> objects(slots_);
  objects[0] = session.App();
  // Declared outside the loop so that its storage can be reused from call to call, which keeps
  // allocation out of the floor.
  std::vector<host::Arg> args;
  const std::uint32_t* release = released_.data();
  for (const Call& call : calls_) {
    // A fresh copy for each call leaves calls_ untouched by by-reference results, so one replay
    // can be run many times.
    args = call.args;
    host::Variant result = objects[call.target]->Invoke(call.member, call.form, args);
    // The result is stored before the releases, since an object never called is released right
    // after the call that gave it.
    if (call.result != 0) objects[call.result] = result.object();
    for (std::uint32_t k = 0; k < call.releases; ++k) objects[*release++].reset();
  }
  return calls_.size();
}

}  // namespace bench
