#include "standin/replay/replay.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "host/status.h"
#include "platform/ascii_case.h"
#include "platform/error.h"
#include "standin/files/typed_value_json.h"
#include "standin/model/kinds.h"
#include "standin/model/model_access.h"
#include "standin/objects/host_object.h"
#include "standin/objects/object_model.h"
#include "standin/session.h"

namespace standin {
namespace {

using host::VarType;

// ---------------------------------------------------------------------------
// Labels and values

// An object's label taken apart: "Surface[2,0]" -> kind "Surface", {2, 0}.
struct Label {
  std::string kind;
  // Empty for App and Level, one number for Sector, Thing and Light, and two for Surface: the
  // sector, then the surface in it.
  std::vector<std::int32_t> index;
};

// Gives nullopt for an unknown kind or the wrong number of indices. The numbers themselves may be
// negative or very large here; Take bounds them with IsIndex.
std::optional<Label> ParseLabel(std::string_view text) {
  Label label;
  const std::size_t open = text.find('[');
  // Without a bracket `open` is npos, and substr then takes the whole text as the kind.
  label.kind = std::string(text.substr(0, open));
  if (open == std::string_view::npos) {
    if (label.kind == "App" || label.kind == "Level") return label;
    return std::nullopt;
  }
  // The last character being ']' puts it after the '[', so the size is at least open + 2 and the
  // subtraction below cannot wrap. For "Surface[2,0]", open is 7, the size is 12 and the rest is
  // the 3 characters "2,0".
  if (text.back() != ']') return std::nullopt;
  std::string_view rest = text.substr(open + 1, text.size() - open - 2);
  for (;;) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // from_chars fails on empty text and on numbers beyond 32 bits, which turns away "Sector[]"
    // and "Sector[1,]" as well.
    if (error != std::errc()) return std::nullopt;
    label.index.push_back(value);
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    if (rest.empty()) break;
    if (rest[0] != ',') return std::nullopt;
    rest.remove_prefix(1);
  }
  const std::size_t expected = label.kind == "Surface" ? 2 : 1;
  if (label.index.size() != expected) return std::nullopt;
  if (label.kind != "Sector" && label.kind != "Surface" && label.kind != "Thing" &&
      label.kind != "Light")
    return std::nullopt;
  return label;
}

// An integer of 32 bits, as an index or a count comes.
std::optional<std::int32_t> IntOf(const TracedValue& traced) {
  const host::Variant& v = traced.value;
  if (host::IsSignedInteger(v.type())) {
    // The range is tested before the cast, so that a wider integer is refused instead of being cut
    // down to some other index: 4294967297 would otherwise become 1.
    if (v.signed_value() < INT32_MIN || v.signed_value() > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v.signed_value());
  }
  if (host::IsUnsignedInteger(v.type())) {
    if (v.unsigned_value() > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v.unsigned_value());
  }
  return std::nullopt;
}

// The most objects of a kind, vertices, surfaces or values that a run may
// tell of: an index or count beyond it (a recording edited, or a host gone
// astray) is left to the check, which answers it, rather than held.
constexpr std::int32_t kMostEntries = 1 << 16;

// A count: an integer of 0 to kMostEntries.
std::optional<std::int32_t> CountOf(const TracedValue& traced) {
  std::optional<std::int32_t> n = IntOf(traced);
  if (n && (*n < 0 || *n > kMostEntries)) return std::nullopt;
  return n;
}

// An index of a list: an integer of 0 to below kMostEntries.
std::optional<std::int32_t> IndexOf(const TracedValue& traced) {
  std::optional<std::int32_t> i = IntOf(traced);
  // One stricter than CountOf at the top: a list of 65536 entries is allowed, and its last index
  // is 65535.
  if (i && (*i < 0 || *i >= kMostEntries)) return std::nullopt;
  return i;
}

// The range of IndexOf, for plain numbers that did not come as a traced value, such as those in a
// label or a selection entry.
bool IsIndex(std::int32_t i) { return i >= 0 && i < kMostEntries; }

// Takes integers too, since a host may give a whole number for a real; a 32-bit integer fits a
// double exactly.
std::optional<double> RealOf(const TracedValue& traced) {
  const host::Variant& v = traced.value;
  if (v.type() == VarType::R8 || v.type() == VarType::R4) return v.real();
  if (std::optional<std::int32_t> n = IntOf(traced)) return *n;
  return std::nullopt;
}

// Whether a value can stand in a scenario file: objects and records cannot,
// nor arrays that hold them.
bool Storable(const host::Variant& value) {
  if (value.type() == VarType::Object || value.type() == VarType::Record) return false;
  // Arrays are searched to their depth: one object or record inside a nested array makes the whole
  // value unfit.
  if (value.IsArray())
    for (const host::Variant& element : value.elements())
      if (!Storable(element)) return false;
  return true;
}

// Sets a field of the model from a value read, where a file can hold it.
void Keep(Variant& field, const Variant& value) {
  // A value that does not pass leaves the field as it was, so a scenario never takes in through
  // here what its file could not hold.
  if (Storable(value)) field = value;
}

// Also the form in which Check compares a recorded value with the one from the session, so two
// values count as equal when their JSON text is the same.
std::string ValueText(const host::Variant& value) { return TypedValueToJson(value).dump(); }

// An object is written by its label, because the object itself means nothing outside the run that
// handed it out.
std::string TracedText(const TracedValue& traced) {
  if (!traced.is_object()) return ValueText(traced.value);
  nlohmann::ordered_json object = {{"vt", host::TypeName(VarType::Object)},
                                   {"value", traced.label}};
  return object.dump();
}

// Writes a list for the notes: {4} gives "4" and {1, 2, 5} gives "1, 2 and 5".
std::string Join(const std::vector<std::int32_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

// Member names are matched without regard to ASCII case, so a call is recognised however the
// caller spelled the name.
bool Named(const RecordedCall& call, std::string_view member) {
  return platform::SameIgnoringAsciiCase(call.member, member);
}

// ---------------------------------------------------------------------------
// The level and editor state that the calls read

// What is known of the objects of one kind.
struct KindFacts {
  std::optional<std::int32_t> initial;  // the count before the run, told by the first Add
  std::set<std::int32_t> created;       // the indices the run's Adds gave
  std::set<std::int32_t> read;          // the objects the run read
};

class Derivation {
 public:
  // Must be given the calls in the order of the run: the first successful read of a member is
  // kept, and a change to an object ends what can be learned from it.
  void Take(const RecordedCall& call);
  // The scenario of what was read, every gap filled in; the notes say how.
  Scenario Finish(std::vector<std::string>& notes);

 private:
  void TakeApp(const RecordedCall& call);
  void TakeLevel(const RecordedCall& call);
  void TakeSector(const RecordedCall& call, std::int32_t i);
  void TakeSurface(const RecordedCall& call, std::int32_t s, std::int32_t f);
  void TakeVertexAttribute(const RecordedCall& call, const Property<SurfaceVertex>& row,
                           std::int32_t s, std::int32_t f, std::int32_t position);
  void TakeThing(const RecordedCall& call, std::int32_t i);
  void TakeLight(const RecordedCall& call, std::int32_t i);
  // Whether this is the first read of the member on the object.
  bool First(const RecordedCall& call);

  Sector& SectorFor(std::int32_t i);
  Surface& SurfaceFor(std::int32_t s, std::int32_t f);
  SurfaceVertex& ReferenceFor(std::int32_t s, std::int32_t f, std::int32_t position);
  Thing& ThingFor(std::int32_t i);
  Light& LightFor(std::int32_t i);

  // The scenario being built. Its lists grow as calls name higher indices, and entries between
  // hold defaults until a read fills them.
  Scenario s_;
  KindFacts sectors_, things_, lights_;
  std::set<std::string> changed_;  // objects the run changed: their later reads are the model's
  std::set<std::pair<std::string, std::string>> taken_;  // (object, member) read already
  std::set<std::int32_t> vertex_count_read_;             // sectors whose NVertices was read
  // Keys of the editor's fields. A field the run set before reading it is entered too, so that the
  // later read is not mistaken for the state at the start.
  std::set<std::string> host_read_;                      // the editor's fields the run read
  std::array<bool, kSelectionKinds> selection_told_{};   // NMultiSelected(k) read, or k cleared
  // The entries of each kind's multi-selection, sized by NMultiSelected; nullopt marks a position
  // whose entry was not read.
  std::array<std::vector<std::optional<std::int32_t>>, kSelectionKinds> selected_;
};

// Gives the entry at an index, lengthening the list with default entries if needed: index 3 in a
// list of 2 makes it 4 long. The index must not be negative, as the cast would turn it into a huge
// number. The reference holds until the same list grows again.
template <class T>
T& Grown(std::vector<T>& list, std::int32_t index) {
  if (list.size() <= static_cast<std::size_t>(index))
    list.resize(static_cast<std::size_t>(index) + 1);
  return list[static_cast<std::size_t>(index)];
}

// Marks the sector as read as well, which keeps it out of the note on objects left with defaults.
// Where an object should be held but still be noted, Finish calls Grown directly.
Sector& Derivation::SectorFor(std::int32_t i) {
  sectors_.read.insert(i);
  return Grown(s_.level.sectors, i);
}
// Goes through SectorFor, so a read of a surface counts as a read of its sector.
Surface& Derivation::SurfaceFor(std::int32_t s, std::int32_t f) {
  return Grown(SectorFor(s).surfaces, f);
}
SurfaceVertex& Derivation::ReferenceFor(std::int32_t s, std::int32_t f, std::int32_t position) {
  return Grown(SurfaceFor(s, f).vertices, position);
}
Thing& Derivation::ThingFor(std::int32_t i) {
  things_.read.insert(i);
  return Grown(s_.level.things, i);
}
Light& Derivation::LightFor(std::int32_t i) {
  lights_.read.insert(i);
  return Grown(s_.level.lights, i);
}

// Asking also records the read: the same object, member and first argument give true once and
// false after that. Callers therefore ask only when the call is one they would accept.
bool Derivation::First(const RecordedCall& call) {
  std::string key = call.member;
  // Calls with an argument are one read per argument: GetVertex(3).
  if (!call.in.empty()) key += TracedText(call.in[0]);
  return taken_.emplace(call.object, key).second;
}

// A change of the level or of the editor, after which the model answers.
bool Changes(const RecordedCall& call) {
  // A property write has the name of the property, not one of the prefixes below, so it is told by
  // its form.
  if (call.form == host::CallForm::Write) return true;
  // Methods are told by the start of their name: AddSector and ClearMultiselection match,
  // GetVertex and NSurfaces do not.
  for (std::string_view prefix : {"Set", "Add", "Insert", "Clear", "Save", "Start", "Send"})
    if (call.member.starts_with(prefix)) return true;
  return false;
}

// Reads N outputs from `first` on. They are gathered in a local array, so `out` keeps its old
// numbers when an output is absent or not a number.
template <std::size_t N>
bool Reals(const RecordedCall& call, std::size_t first, std::array<double, N>& out) {
  if (call.out.size() < first + N) return false;
  std::array<double, N> values;
  for (std::size_t i = 0; i < N; ++i) {
    std::optional<double> v = RealOf(call.out[first + i]);
    if (!v) return false;
    values[i] = *v;
  }
  out = values;
  return true;
}

// The same for integers; the numbers count only when the result is true.
template <std::size_t N>
bool Ints(const RecordedCall& call, std::size_t first, std::array<std::int32_t, N>& out) {
  if (call.out.size() < first + N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    std::optional<std::int32_t> v = IntOf(call.out[first + i]);
    if (!v) return false;
    out[i] = *v;
  }
  return true;
}

bool Point(const RecordedCall& call, std::size_t first, Vec3& point) {
  std::array<double, 3> c;
  if (!Reals(call, first, c)) return false;
  point = {c[0], c[1], c[2]};
  return true;
}

// Gives nullopt alike for a call without arguments and for a first argument that is no usable
// index, so one test covers both.
std::optional<std::int32_t> FirstArgument(const RecordedCall& call) {
  return call.in.empty() ? std::nullopt : IndexOf(call.in[0]);
}

// The value that a read gave for a property of type T: a property member's
// result, or a getter's outputs from `first` on. False where the run gave
// none that a file can hold.
template <class T>
bool ValueRead(const RecordedCall& call, std::size_t first, T& out) {
  // The two single-value types come from the call's result and ignore `first`; the others come
  // from its outputs. The order of the branches matters: an integer has no value_type, so it must
  // be dealt with before the branch that asks for one.
  if constexpr (std::is_same_v<T, Variant>) {
    if (!Storable(call.result.value)) return false;
    out = call.result.value;
    return true;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    const std::optional<std::int32_t> v = IntOf(call.result);
    if (v) out = *v;
    return v.has_value();
  } else if constexpr (std::is_same_v<T, Vec3>) {
    return Point(call, first, out);
  } else if constexpr (std::is_same_v<typename T::value_type, double>) {
    // What is left here is a std::array, of doubles or of 32-bit integers, whose length the
    // compiler deduces in the call.
    return Reals(call, first, out);
  } else {
    return Ints(call, first, out);
  }
}

// Sets the plain property of the model (standin/model/model.h) whose member
// the call read; false where no row names that member.
template <class Model>
bool TakeProperty(const RecordedCall& call, Model& model) {
  for (const Property<Model>& row : Model::Properties()) {
    if (!Named(call, row.member)) continue;
    // The row holds a pointer to one of several field types, and the visitor picks the reading by
    // that type. A value that cannot be read is passed over, yet the result is still true: the
    // member was recognised, and the caller need not try others.
    std::visit([&](auto field) { ValueRead(call, 0, model.*field); }, row.field);
    return true;
  }
  return false;
}

void Derivation::Take(const RecordedCall& call) {
  // A call on anything whose label does not parse adds nothing to the scenario. It is still made
  // in Check, which reports what it cannot answer.
  const std::optional<Label> label = ParseLabel(call.object);
  if (!label) return;
  // App and Level have no index, so they must leave before index[0] is used below.
  if (label->kind == "App") return TakeApp(call);
  if (label->kind == "Level") return TakeLevel(call);
  // A level object that the run made, or changed, is the model's.
  for (std::int32_t index : label->index)
    if (!IsIndex(index)) return;
  // For a surface this is its sector, so Surface[2,0] is left out whenever the run itself added
  // sector 2.
  const std::int32_t i = label->index[0];
  // Surfaces share the facts of the sectors; they have none of their own.
  const KindFacts& facts = label->kind == "Thing"   ? things_
                           : label->kind == "Light" ? lights_
                                                    : sectors_;
  if (facts.created.contains(i) || changed_.contains(call.object)) return;
  // The change is noted under the exact label: after a change on Surface[2,0], reads of Sector[2]
  // are still taken. It counts even when the call failed, since an error is looked at only
  // afterwards.
  if (Changes(call)) {
    changed_.insert(call.object);
    return;
  }
  // The error is tested first, so that a failed read does not use up the first read of its member;
  // a later one that succeeds is still kept.
  if (!call.error.empty() || !First(call)) return;
  if (label->kind == "Sector") return TakeSector(call, i);
  if (label->kind == "Surface") return TakeSurface(call, i, label->index[1]);
  if (label->kind == "Thing") return TakeThing(call, i);
  TakeLight(call, i);
}

// The App's property members that hold the editor's state.
const std::vector<Property<EditorState>>& StateRows() {
  // Built on the first call and kept, from both tables of EditorState. Rows without a member name
  // are dropped, as no call could name them.
  static const std::vector<Property<EditorState>> rows = [] {
    std::vector<Property<EditorState>> rows;
    for (auto table : {EditorState::Properties(), EditorState::Current()})
      for (const Property<EditorState>& row : table)
        if (!row.member.empty()) rows.push_back(row);
    return rows;
  }();
  return rows;
}

void Derivation::TakeApp(const RecordedCall& call) {
  EditorState& state = s_.state;
  // A field of the editor is told by its first read, unless the run set it
  // before.
  auto first = [&](std::string_view field) { return host_read_.emplace(field).second; };
  // Not a reason to leave at once: for GetCurSF a failure is itself an answer.
  const bool failed = !call.error.empty();
  // The value written belongs to the run, not to its start. Marking the field as told makes a
  // later read of it pass without effect, and the scenario keeps its default.
  if (call.form == host::CallForm::Write) {
    for (const Property<EditorState>& row : StateRows())
      if (!row.write.empty() && Named(call, row.member)) first(row.key);
    return;
  }
  if (Named(call, "SetCurSF")) {
    // GetCurSF afterwards would give what the run chose, so the surface at the start can no longer
    // be learned.
    first("surface");
    return;
  }
  if (Named(call, "ClearMultiselection")) {
    // A count read after the clearing is the run's own doing. With the kind marked as told,
    // NMultiSelected no longer sizes the list.
    if (std::optional<std::int32_t> k = FirstArgument(call); k && *k >= 0 && *k < kSelectionKinds)
      selection_told_[*k] = true;
    return;
  }
  if (Named(call, "GetCurSF")) {
    // Asked before the failure is looked at, so whichever GetCurSF comes first, failed or not,
    // settles the field.
    if (!first("surface")) return;
    std::array<std::int32_t, 2> current;
    if (failed) {
      state.cur_sector = -1;  // nothing current; the check adds the host's own words
    } else if (Ints(call, 0, current)) {
      state.cur_sector = current[0], state.cur_surface = current[1];
      // The current surface has to exist in the level for the scenario to point to it, so the
      // lists grow to hold it. A sector that the run added is left out, as it was not there at the
      // start.
      if (IsIndex(current[0]) && IsIndex(current[1]) && !sectors_.created.contains(current[0]))
        SurfaceFor(current[0], current[1]);
    }
    return;
  }
  // From here on a failed read tells nothing and leaves its field open for a later read.
  if (failed) return;
  for (const Property<EditorState>& row : StateRows()) {
    if (!Named(call, row.member)) continue;
    // The two types use up the first read differently: a Variant does so even if a file cannot
    // hold its value, an integer only once it has proved to fit 32 bits. Fields of other types are
    // passed over.
    std::visit(
        [&](auto field) {
          using T = std::remove_reference_t<decltype(state.*field)>;
          if constexpr (std::is_same_v<T, Variant>) {
            if (first(row.key)) Keep(state.*field, call.result.value);
          } else if constexpr (std::is_same_v<T, std::int32_t>) {
            if (std::optional<std::int32_t> v = IntOf(call.result); v && first(row.key))
              state.*field = *v;
          }
        },
        row.field);
    return;
  }
  if (Named(call, "NMultiSelected")) {
    const std::optional<std::int32_t> k = FirstArgument(call);
    const std::optional<std::int32_t> n = CountOf(call.result);
    if (!k || *k < 0 || *k >= kSelectionKinds || !n || selection_told_[*k]) return;
    selection_told_[*k] = true;
    // Makes room for the entries, all unknown as yet. If NMultiSelected(3) gives 4, positions 0 to
    // 3 can be filled by GetSelectedTH; without a count the list stays empty and such reads find
    // no place.
    selected_[*k].resize(static_cast<std::size_t>(*n));
  } else {
    // The numbers are the selection kinds in the order of kKindWords: 0 for sectors, 3 for things,
    // 5 for lights. Any other member ends with -1 and is ignored below.
    const int kind = Named(call, "GetSelectedSC")   ? 0
                     : Named(call, "GetSelectedTH") ? 3
                     : Named(call, "GetSelectedLT") ? 5
                                                    : -1;
    const std::optional<std::int32_t> position = FirstArgument(call);
    const std::optional<std::int32_t> entry = IntOf(call.result);
    if (kind < 0 || !position || *position < 0 || !entry) return;
    std::vector<std::optional<std::int32_t>>& list = selected_[kind];
    // A position beyond the count is dropped, and one already filled keeps its first entry.
    if (static_cast<std::size_t>(*position) < list.size() && !list[*position])
      list[*position] = entry;
  }
}

void Derivation::TakeLevel(const RecordedCall& call) {
  // A failed Add made no object, and a failed Get proves none.
  if (!call.error.empty()) return;
  KindFacts* facts = Named(call, "AddSector")  ? &sectors_
                     : Named(call, "AddThing") ? &things_
                     : Named(call, "AddLight") ? &lights_
                                               : nullptr;
  if (facts) {
    if (std::optional<std::int32_t> n = CountOf(call.result)) {
      // An Add gives the index of the new object, which equals the number there before it. If the
      // first AddThing gives 4, things 0 to 3 were there at the start and 4 is the run's own;
      // later Adds only extend `created`.
      if (!facts->initial) facts->initial = *n;
      facts->created.insert(*n);
    }
    return;
  }
  const std::optional<std::int32_t> i = FirstArgument(call);
  if (!i || *i < 0) return;
  // An object handed out existed, so the level must hold it even if nothing more is read from it.
  // Those the run added are left out, as replaying the Add makes them again.
  if (Named(call, "GetSector")) {
    if (!sectors_.created.contains(*i)) SectorFor(*i);
  } else if (Named(call, "GetThing")) {
    if (!things_.created.contains(*i)) ThingFor(*i);
  } else if (Named(call, "GetLight")) {
    if (!lights_.created.contains(*i)) LightFor(*i);
  } else if (Named(call, "GetSurface") && call.in.size() == 2) {
    // On the level GetSurface takes the sector and the surface; on a sector, in TakeSector, only
    // the surface.
    const std::optional<std::int32_t> f = IndexOf(call.in[1]);
    if (f && *f >= 0 && !sectors_.created.contains(*i)) SurfaceFor(*i, *f);
  }
}

void Derivation::TakeSector(const RecordedCall& call, std::int32_t i) {
  // The reference stays good throughout: what follows grows lists inside this sector, and
  // SurfaceFor(i, ...) asks for a sector that is already there.
  Sector& sector = SectorFor(i);
  const std::optional<std::int32_t> first = FirstArgument(call);
  if (TakeProperty(call, sector)) return;
  if (Named(call, "NVertices")) {
    if (std::optional<std::int32_t> n = CountOf(call.result)) {
      // Noted even for a count of 0. Finish uses it to tell a sector of known size from one that
      // may still be lengthened.
      vertex_count_read_.insert(i);
      // A count of n is held by growing to the last index, n - 1; a count of 0 has no such index,
      // hence the test.
      if (*n > 0) Grown(sector.vertices, *n - 1);
    }
  } else if (Named(call, "NSurfaces")) {
    if (std::optional<std::int32_t> n = CountOf(call.result); n && *n > 0)
      Grown(sector.surfaces, *n - 1);
  } else if (Named(call, "GetVertex")) {
    // Output 0 is the position asked for, so the coordinates are outputs 1 to 3. The vertex is
    // held even when they cannot be read.
    if (first && *first >= 0) Point(call, 1, Grown(sector.vertices, *first));
  } else if (Named(call, "GetSurface")) {
    if (first && *first >= 0) SurfaceFor(i, *first);
  }
}

void Derivation::TakeSurface(const RecordedCall& call, std::int32_t s, std::int32_t f) {
  if (sectors_.created.contains(s) || s < 0 || f < 0) return;
  // Holds through the whole method, since ReferenceFor below comes back to this same surface
  // without growing the list it stands in.
  Surface& surface = SurfaceFor(s, f);
  const std::optional<std::int32_t> position = FirstArgument(call);
  const bool at = position && *position >= 0;
  if (TakeProperty(call, surface)) return;
  if (Named(call, "NVertices")) {
    if (std::optional<std::int32_t> n = CountOf(call.result); n && *n > 0)
      Grown(surface.vertices, *n - 1);
  } else if (Named(call, "GetNormal")) {
    Vec3 normal;
    // Set only once all three numbers are read; otherwise the surface goes on without a stored
    // normal from this call.
    if (Point(call, 0, normal)) surface.stored_normal = normal;
  } else if (at && Named(call, "GetVertex")) {
    // The result is an index into the sector's vertices, which may not reach that far yet. Finish
    // puts this right when all calls are known.
    if (std::optional<std::int32_t> v = IndexOf(call.result))
      ReferenceFor(s, f, *position).vertex = *v;
  } else if (at) {
    for (const Property<SurfaceVertex>& row : SurfaceVertex::Properties())
      if (Named(call, row.member)) TakeVertexAttribute(call, row, s, f, *position);
  }
}

// The row tells which field of the reference the member reads, and visiting it supplies the
// field's type, so one method serves getters of single values, points and arrays.
void Derivation::TakeVertexAttribute(const RecordedCall& call, const Property<SurfaceVertex>& row,
                                     std::int32_t s, std::int32_t f, std::int32_t position) {
  std::visit(
      [&](auto field) {
        using T = std::remove_reference_t<decltype(std::declval<SurfaceVertex&>().*field)>;
        // The numbers follow the position. A reference is held once they
        // are read; a single value's read names its position all the same.
        T value{};
        if (ValueRead(call, 1, value))
          ReferenceFor(s, f, position).*field = value;
        else if constexpr (std::is_same_v<T, Variant>)
          ReferenceFor(s, f, position);
      },
      row.field);
}

void Derivation::TakeThing(const RecordedCall& call, std::int32_t i) {
  Thing& thing = ThingFor(i);
  if (TakeProperty(call, thing)) return;
  if (Named(call, "NValues")) {
    if (std::optional<std::int32_t> n = CountOf(call.result); n && *n > 0)
      Grown(thing.values, *n - 1);
  } else if (Named(call, "GetValue")) {
    const std::optional<std::int32_t> j = FirstArgument(call);
    // The three are the position asked for, the name and the text.
    if (!j || *j < 0 || call.out.size() != 3) return;
    const Variant& name = call.out[1].value;
    const Variant& text = call.out[2].value;
    // Name and text are set together or not at all, so an entry never pairs a read name with a
    // default text.
    if (name.type() == VarType::Text && text.type() == VarType::Text)
      Grown(thing.values, *j) = {name.text(), text.text()};
  }
}

void Derivation::TakeLight(const RecordedCall& call, std::int32_t i) {
  // A light has no members besides its plain properties, so the result is not needed. LightFor
  // runs first and marks the light as read whichever member was called.
  TakeProperty(call, LightFor(i));
}

// The indices of a list that the run never read.
template <class T>
std::vector<std::int32_t> Unread(const std::vector<T>& list, const KindFacts& facts) {
  std::vector<std::int32_t> unread;
  // Entries that exist merely because a higher index was named are found here: if only thing 3 was
  // read, this gives 0, 1 and 2.
  for (std::int32_t i = 0; static_cast<std::size_t>(i) < list.size(); ++i)
    if (!facts.read.contains(i)) unread.push_back(i);
  return unread;
}

// Indexed by selection kind, so the order must agree with the numbers 0, 3 and 5 used for sectors,
// things and lights.
constexpr const char* kKindWords[kSelectionKinds] = {"sectors", "surfaces", "vertices", "things",
                                                     "edges",   "lights",   "frames"};

template <class T>
void SizeKind(std::vector<T>& list, const KindFacts& facts, const char* one, const char* plural,
              const char* add, std::vector<std::string>& notes) {
  // The list only ever grows: with 3 objects named and an initial count of 5 it becomes 5 long,
  // and a longer list is left as it is.
  if (facts.initial && static_cast<std::size_t>(*facts.initial) > list.size())
    list.resize(static_cast<std::size_t>(*facts.initial));
  if (!facts.initial && !list.empty()) {
    notes.push_back(std::string("The run never told how many ") + plural + " the level has (no " +
                    add + " answered): the scenario holds the " + std::to_string(list.size()) +
                    " that its calls named.");
  }
  // Taken after the resizing, so that objects known from the count alone are listed too; in a list
  // grown from 3 to 5 that adds 3 and 4.
  const std::vector<std::int32_t> unread = Unread(list, facts);
  if (!unread.empty()) {
    const bool single = unread.size() == 1;
    notes.push_back(std::string("The run never read ") + (single ? one : plural) + " " +
                    Join(unread) + ": the scenario holds " + (single ? "it" : "them") +
                    " with the defaults of a new " + one + ".");
  }
}

Scenario Derivation::Finish(std::vector<std::string>& notes) {
  Level& level = s_.level;
  // The selected objects are objects of the level.
  for (int kind : {0, 3, 5}) {
    // This has to come before SizeKind, which notes the objects that are added here.
    for (const std::optional<std::int32_t>& entry : selected_[kind]) {
      if (!entry || !IsIndex(*entry)) continue;
      // Grown is called instead of SectorFor, because being selected is not being read: an object
      // known only from the selection should still be noted as holding defaults.
      if (kind == 0) Grown(level.sectors, *entry);
      if (kind == 3) Grown(level.things, *entry);
      if (kind == 5) Grown(level.lights, *entry);
    }
  }
  SizeKind(level.sectors, sectors_, "sector", "sectors", "AddSector", notes);
  SizeKind(level.things, things_, "thing", "things", "AddThing", notes);
  SizeKind(level.lights, lights_, "light", "lights", "AddLight", notes);

  // Entries of the multi-selection that were never read name the first
  // object of their kind.
  for (int kind = 0; kind < kSelectionKinds; ++kind) {
    std::vector<std::int32_t> unread;
    std::vector<std::int32_t>& entries = s_.state.multi_selected[kind];
    for (std::size_t i = 0; i < selected_[kind].size(); ++i) {
      const std::optional<std::int32_t>& entry = selected_[kind][i];
      // An entry that was read but is no possible index is treated like one never read.
      const bool known = entry && IsIndex(*entry);
      if (!known) unread.push_back(static_cast<std::int32_t>(i));
      // Each position is kept, so the selection has the length the run was told. Entries {7,
      // unknown} become {7, 0}, with position 1 in the note.
      entries.push_back(known ? *entry : 0);
    }
    if (!unread.empty()) {
      // Entry 0 has to exist once a selection names it, so an empty list gets one default object.
      // Of the selection kinds, these three have a list of their own in the level.
      if (kind == 0 && level.sectors.empty()) level.sectors.emplace_back();
      if (kind == 3 && level.things.empty()) level.things.emplace_back();
      if (kind == 5 && level.lights.empty()) level.lights.emplace_back();
      notes.push_back(std::string("The run never read the multi-selected ") + kKindWords[kind] +
                      " at positions " + Join(unread) + ": they name entry 0 of the level.");
    }
  }

  // Every vertex reference names a vertex of its sector.
  for (std::size_t i = 0; i < level.sectors.size(); ++i) {
    Sector& sector = level.sectors[i];
    for (Surface& surface : sector.surfaces) {
      for (SurfaceVertex& ref : surface.vertices) {
        if (static_cast<std::size_t>(ref.vertex) < sector.vertices.size()) continue;
        // If the vertex count was read, the size is fixed and the reference gives way to vertex 0;
        // otherwise the sector is lengthened. A reference to 7 in a sector of 4 vertices becomes 0
        // in the first case and makes the sector 8 long in the second. An empty sector is
        // lengthened in both cases, having no vertex 0 to name.
        if (vertex_count_read_.contains(static_cast<std::int32_t>(i)) && !sector.vertices.empty())
          ref.vertex = 0;
        else
          Grown(sector.vertices, ref.vertex);
      }
    }
  }

  std::vector<std::string> unread;
  // The first of each pair is the key used in host_read_, the second the words for the note with
  // the default where it is not an index.
  const std::pair<const char*, const char*> fields[] = {
      {"version", "the version (1.0)"},   {"map_mode", "the map mode (Sector)"},
      {"surface", "the current surface"}, {"sector", "the current sector"},
      {"thing", "the current thing"},     {"light", "the current light"}};
  for (const auto& [field, words] : fields) {
    // GetCurSF gives the sector together with the surface, so once that is told the sector is not
    // reported as unread.
    if (std::string_view(field) == "sector" && host_read_.contains("surface")) continue;
    if (!host_read_.contains(field)) unread.push_back(words);
  }
  if (!unread.empty()) {
    std::string text = "The run never read ";
    // Joins the words as a choice, for example "the version (1.0) or the current thing".
    for (std::size_t i = 0; i < unread.size(); ++i)
      text += (i ? (i + 1 == unread.size() ? " or " : ", ") : "") + unread[i];
    notes.push_back(text + ": the scenario gives the defaults (0 for an index).");
  }
  notes.push_back(
      "An editor's undo history and keys sent before the run are not in a run: the scenario "
      "starts with none.");
  // The move must be written out, as a member is not moved from on return by itself. The
  // derivation is not to be used after this.
  return std::move(s_);
}

// ---------------------------------------------------------------------------
// Checking the scenario against the run

struct Outcome {
  // The calls from the start of the run that were answered as recorded in this pass.
  std::size_t reproduced = 0;
  // False together with an empty divergence means that the scenario gained an answer or a fault
  // and another pass is due.
  bool done = false;
  std::string divergence;  // when no answer or fault can help
};

// The failure a fault gives for a recorded one.
std::optional<Fault> FaultFor(const RecordedCall& call, const std::string& member, int number) {
  Fault fault;
  fault.object = call.object;
  fault.member = member;
  // Counted from 1 among like calls, as Check::Number counts them.
  fault.call = number;
  fault.form = host::MemberForm(call.form);
  constexpr std::string_view kException = "EOleException: ";
  constexpr std::string_view kStatus = "EOleSysError: ";
  const std::string& error = call.error;
  if (error.starts_with(kException)) {
    fault.kind = Fault::Kind::Exception;
    // The exception's own description is preferred where the run kept it; else the text after the
    // prefix serves.
    fault.description =
        call.exception ? call.exception->description : error.substr(kException.size());
    return fault;
  }
  // Errors of any other type cannot be given by a fault, and the caller reports a divergence.
  if (!error.starts_with(kStatus)) return std::nullopt;
  fault.kind = Fault::Kind::Status;
  const std::string text = error.substr(kStatus.size());
  // What holds if nothing below finds a better status: a general failure with the recorded text as
  // its description.
  fault.status = host::kStatusFail;
  fault.description = text;
  std::uint32_t code = 0;
  // The prefix is 10 characters long, and the hexadecimal number must reach the end of the text.
  // "OLE error 80004005" gives 0x80004005, which as a signed status is negative.
  if (text.starts_with("OLE error ") &&
      std::from_chars(text.data() + 10, text.data() + text.size(), code, 16).ptr ==
          text.data() + text.size()) {
    fault.status = static_cast<std::int32_t>(code);
    fault.description.clear();
  } else if (call.status) {
    fault.status = *call.status;
  } else {
    // With no code in the text and none recorded, the status is found backwards: the known one
    // whose text is the recorded text.
    for (std::int32_t known :
         {host::kStatusAccessDenied, host::kStatusOutOfMemory, host::kStatusDisconnected,
          host::kStatusTimeout, host::kStatusServerUnavailable, host::kStatusServerTooBusy,
          host::kStatusProtocolError, host::kStatusMemberNotFound, host::kStatusTypeMismatch,
          host::kStatusBadParamCount})
      if (host::StatusText(known) == text) fault.status = known;
  }
  // A status of 0 or more means success, with which a call would not fail, so it is replaced by
  // the general failure.
  if (fault.status >= 0) fault.status = host::kStatusFail;
  return fault;
}

// Serves as a key for comparing argument lists. An absent list gives "none" and an empty one gives
// no text, so the two stay apart.
std::string ArgumentsText(const std::optional<std::vector<host::Variant>>& args) {
  if (!args) return "none";
  std::string text;
  for (const host::Variant& v : *args) text += ValueText(v) + ",";
  return text;
}

// Status and description are left out on purpose: two faults for the same call are the same fault
// even if they fail differently, and a second would not help.
bool SameFault(const Fault& a, const Fault& b) {
  return a.object == b.object && a.member == b.member && a.call == b.call && a.kind == b.kind &&
         a.form == b.form;
}

std::string Describe(const RecordedCall& call, std::size_t index) {
  return "call " + std::to_string(index + 1) + " (" + call.object + "." + call.member + ", " +
         call.place + ")";
}

// Keeps references to the run and the scenario, so both must outlive it. The scenario is changed
// between passes, and every pass starts a new session on it.
class Check {
 public:
  Check(const RecordedRun& run, Scenario& scenario) : run_(run), scenario_(scenario) {}

  // Makes the calls on a session of the scenario; at the first that is not
  // answered as recorded, adds what it needs (done stays false) or says why
  // nothing can (divergence).
  Outcome Pass();

 private:
  // This and Missing give true when the replay may go on. On false, either `divergence` is filled
  // or the scenario was extended.
  bool Invoke(Session& session, std::size_t k, Outcome& outcome);
  bool Missing(const MissingMember& missing, Outcome& outcome);
  int Number(std::size_t k, const std::string& member) const;

  const RecordedRun& run_;
  Scenario& scenario_;
  // Maps a label to the object of the current session, filled as calls hand objects out and
  // emptied at the start of each pass.
  std::map<std::string, host::ObjectRef> objects_;
};

// Gives the place of call k among the calls of the same object, member and form, counted from 1.
// After two such calls it is 3, or 2 if one of those was refused for its number of arguments.
int Check::Number(std::size_t k, const std::string& member) const {
  const RecordedCall& call = run_.calls[k];
  int number = 1;
  for (std::size_t i = 0; i < k; ++i) {
    const RecordedCall& c = run_.calls[i];
    if (c.object != call.object || !Named(c, member) ||
        host::MemberForm(c.form) != host::MemberForm(call.form))
      continue;
    // Refused before any fault is asked: a form the member does not have
    // or a wrong number of arguments.
    if (c.error == "EOleSysError: " + std::string(host::StatusText(host::kStatusMemberNotFound)) ||
        c.error == "EOleSysError: " + std::string(host::StatusText(host::kStatusBadParamCount)))
      continue;
    ++number;
  }
  return number;
}

bool Check::Missing(const MissingMember& missing, Outcome& outcome) {
  const auto object = objects_.find(missing.object);
  if (object == objects_.end()) {
    outcome.divergence = "the name " + missing.member + " looked up on " + missing.object + " (" +
                         missing.place + "): that object was not handed out";
    return false;
  }
  host::MemberId id = 0;
  // The name is not known here either, which is what the run recorded.
  if (!object->second->Lookup(missing.member, id)) return true;
  std::string kind;
  if (!ParseObjectSelector(missing.object, kind) || !HasMember(kind, missing.member)) {
    outcome.divergence = missing.object + " has no member " + missing.member;
    return false;
  }
  // If the fault is there and the name is still found, adding it again would change nothing and
  // the passes would never end.
  for (const Fault& f : scenario_.faults) {
    if (f.kind == Fault::Kind::Missing && f.object == missing.object &&
        f.member == missing.member) {
      outcome.divergence = "the name " + missing.member + " on " + missing.object + " (" +
                           missing.place + ") is found although the scenario says it is missing";
      return false;
    }
  }
  Fault fault;
  fault.object = missing.object;
  fault.member = missing.member;
  fault.kind = Fault::Kind::Missing;
  // A missing name belongs to no particular call, hence 0 where other faults count from 1.
  fault.call = 0;
  scenario_.faults.push_back(fault);
  return false;
}

// The object of a label as this session handed it out.
std::string LabelOf(const host::Variant& value) {
  // An empty text stands for a value that is no object or an object that is not a HostObject.
  if (value.type() != VarType::Object) return {};
  const auto* object = dynamic_cast<const HostObject*>(value.object().get());
  return object ? object->label() : std::string();
}

// Makes call k on the session and compares error, result and outputs, in that order. Only a
// difference in the first two can be mended by a fault or an answer; one in the outputs is always
// a divergence.
bool Check::Invoke(Session& session, std::size_t k, Outcome& outcome) {
  const RecordedCall& call = run_.calls[k];
  auto diverge = [&](const std::string& why) {
    outcome.divergence = Describe(call, k) + ": " + why;
    return false;
  };
  const auto object = objects_.find(call.object);
  if (object == objects_.end()) return diverge("the object was never handed out before it");
  host::MemberId id = 0;
  if (!object->second->Lookup(call.member, id)) {
    return diverge("the stand-in host has no member " + call.member + " on " + call.object);
  }
  std::vector<host::Arg> args;
  for (std::size_t i = 0; i < call.in.size(); ++i) {
    host::Arg arg{call.in[i].value, call.passing[i]};
    // A recorded object is known by its label alone, so the object this session handed out under
    // that label is passed in its place.
    if (call.in[i].is_object()) {
      const auto passed = objects_.find(call.in[i].label);
      if (passed == objects_.end())
        return diverge("argument " + std::to_string(i + 1) + " is an object never handed out");
      arg.value = host::Variant(passed->second);
    }
    args.push_back(std::move(arg));
  }
  host::CallForm form = call.form;
  // Whether the caller asked for a result is part of how the call was made, so it is passed on in
  // the form.
  if (form == host::CallForm::Call && !call.result_asked) form = host::CallForm::CallNoResult;
  // Remembered in order to see afterwards whether this call was traced. If it was not, the last
  // entry belongs to an earlier call and its spelling must not be used.
  const std::size_t traced = session.trace().size();
  host::Variant result;
  std::string error;
  try {
    // The arguments are kept after the call, because their values are compared with the recorded
    // outputs further down.
    result = object->second->Invoke(id, form, args);
  } catch (const platform::Error& e) {
    // Built as kind, colon and message, the same shape as the recorded errors, so that the texts
    // can be compared directly.
    error = e.kind() + ": " + e.message();
  } catch (const std::exception& e) {
    error = e.what();
  }
  // The member as the host's table spells it.
  const std::string member =
      session.trace().size() > traced ? session.trace().back().member : call.member;

  bool same = error == call.error;
  if (same && error.empty()) {
    // Objects are compared by label and other values by their JSON text. Results are looked at
    // only if neither side failed.
    same = (call.result.is_object() ? LabelOf(result) == call.result.label
                                    : TracedText(call.result) == ValueText(result));
  }
  if (!same) {
    if (!call.error.empty()) {
      // The number ties the fault to this one call, so that earlier calls of the same member go on
      // succeeding.
      std::optional<Fault> fault = FaultFor(call, member, Number(k, member));
      if (!fault) return diverge("the host failed as the stand-in host cannot: " + call.error);
      // A fault for this call is already in place and did not bring the recorded error. Another
      // one would repeat the pass without end.
      for (const Fault& f : scenario_.faults)
        if (SameFault(f, *fault))
          return diverge("the host failed with " + call.error +
                         ", which the fault at that call does not give");
      scenario_.faults.push_back(*fault);
      return false;
    }
    // From here on the recorded call succeeded, and what is missing is an answer. A write has no
    // result that an answer could supply.
    if (call.form == host::CallForm::Write)
      return diverge("a write that the stand-in host refuses: " + error);
    if (!Storable(call.result.value) && !call.result.is_object())
      return diverge("the host answered " + TracedText(call.result) +
                     ", which no answer of a scenario can hold");
    // Objects come from the session's own model; an answer holds plain values, so a different
    // object cannot be put in.
    if (call.result.is_object())
      return diverge("the host handed out " + call.result.label +
                     (error.empty() ? " where the stand-in host hands out " + LabelOf(result)
                                    : " where the stand-in host fails: " + error));
    Answer answer;
    answer.object = call.object;
    answer.member = member;
    answer.value = call.result.value;
    if (!call.in.empty()) {
      // Left absent for a call without arguments. With arguments, the answer applies to these
      // values, so GetVertex(3) and GetVertex(4) can be answered apart.
      answer.args.emplace();
      for (const TracedValue& v : call.in) {
        if (v.is_object() || !Storable(v.value))
          return diverge("an answer cannot be told apart by an argument " + TracedText(v));
        answer.args->push_back(v.value);
      }
    }
    // An answer carries no call number, so one call with the same arguments can have one value. A
    // run in which the value changed between two such calls cannot be held.
    for (const Answer& a : scenario_.answers) {
      if (a.object == answer.object && a.member == answer.member &&
          ArgumentsText(a.args) == ArgumentsText(answer.args))
        return diverge("the host answered " + TracedText(call.result) +
                       " where it answered the same call otherwise before");
    }
    scenario_.answers.push_back(std::move(answer));
    return false;
  }
  // Output i is what argument i holds after the call, whether or not the argument was meant to be
  // written.
  for (std::size_t i = 0; i < call.out.size(); ++i) {
    const host::Variant& got = args[i].value;
    const bool same_out = call.out[i].is_object() ? LabelOf(got) == call.out[i].label
                                                  : TracedText(call.out[i]) == ValueText(got);
    if (!same_out) {
      return diverge("the host wrote " + TracedText(call.out[i]) + " into argument " +
                     std::to_string(i + 1) + " where the stand-in host writes " + ValueText(got) +
                     "; an answer writes no outputs");
    }
  }
  // The objects handed out, for the calls on them.
  if (!call.result.is_object() || LabelOf(result).empty()) return true;
  // Later calls find the object under this label. A label handed out again replaces the earlier
  // object, so the latest one is used.
  objects_[LabelOf(result)] = result.object();
  return true;
}

Outcome Check::Pass() {
  Outcome outcome;
  // A new session each time, since the calls change its state and the scenario may have gained
  // entries since the last pass.
  Session session(scenario_);
  objects_.clear();
  // The one object that no call hands out; the others are reached from it.
  objects_["App"] = session.App();
  std::size_t next_missing = 0;
  for (std::size_t k = 0; k < run_.calls.size(); ++k) {
    // Look-ups that failed before call k are checked before it is made, when just the objects
    // handed out so far are known. The list has to be in the order of before_call, as the loop
    // stops at the first later one.
    for (; next_missing < run_.missing.size() && run_.missing[next_missing].before_call <= k;
         ++next_missing) {
      if (!Missing(run_.missing[next_missing], outcome)) return outcome;
    }
    if (!Invoke(session, k, outcome)) return outcome;
    outcome.reproduced = k + 1;
  }
  // Look-ups made after the last call remain, and are checked against the final set of objects.
  for (; next_missing < run_.missing.size(); ++next_missing)
    if (!Missing(run_.missing[next_missing], outcome)) return outcome;
  outcome.done = true;
  return outcome;
}

std::string AnswerNote(const Answer& a) {
  std::string text = a.object + "." + a.member;
  if (a.args) {
    text += "(";
    for (std::size_t i = 0; i < a.args->size(); ++i)
      text += (i ? ", " : "") + ValueText((*a.args)[i]);
    text += ")";
  }
  return text + " answers " + ValueText(a.value);
}

std::string FaultNote(const Fault& f) {
  std::string text = f.object + "." + f.member;
  switch (f.kind) {
    case Fault::Kind::Missing:
      return text + " is missing: the host did not know the name";
    case Fault::Kind::Exception:
      return text + " fails at call " + std::to_string(f.call) + " with the host's exception \"" +
             f.description + "\"";
    // Leaves the switch to write the code as a number below.
    case Fault::Kind::Status:
      break;
  }
  char code[16];
  // The cast shows a negative status in its usual form: -2147467259 becomes 0x80004005. With its
  // end mark that takes 11 of the 16 characters.
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(f.status));
  return text + " fails at call " + std::to_string(f.call) + " with status " + code;
}

}  // namespace

Replay ReplayRun(const RecordedRun& run) {
  Replay replay;
  replay.calls = run.calls.size();
  Derivation derivation;
  // The whole run is taken before Finish, because later calls can still tell of the start, such as
  // an Add that gives the initial count.
  for (const RecordedCall& call : run.calls) derivation.Take(call);
  replay.scenario = derivation.Finish(replay.notes);

  if (run.from_recording && !run.ended) {
    replay.notes.push_back("The recording has no end: the run was cut off after " +
                           std::to_string(run.calls.size()) +
                           " calls (the plug-in or the editor ended without letting go of the "
                           "host); the scenario reproduces the calls recorded.");
  }
  if (!run.from_recording && run.exit_code == 1 &&
      (run.calls.empty() || run.calls.back().error.empty())) {
    replay.notes.push_back(
        "The run ended with an error after a call that did not fail. A result's trace lists no "
        "name look-ups, so a member that the host did not know cannot be told from it; a "
        "recording lists them.");
  }

  // Each pass adds one answer or fault, each a different one, so that the
  // passes end.
  Check check(run, replay.scenario);
  for (;;) {
    const Outcome outcome = check.Pass();
    // Overwritten by each pass, so what remains is how far the last one came.
    replay.reproduced = outcome.reproduced;
    if (outcome.done) break;
    if (!outcome.divergence.empty()) {
      replay.divergence = outcome.divergence;
      break;
    }
  }
  // Derivation adds neither answers nor faults, so these are what the passes put in, listed even
  // if the last one ended in a divergence.
  for (const Answer& a : replay.scenario.answers)
    replay.notes.push_back("The model would not answer so by itself: " + AnswerNote(a) + ".");
  for (const Fault& f : replay.scenario.faults)
    replay.notes.push_back("The host failed: " + FaultNote(f) + ".");
  return replay;
}

}  // namespace standin
