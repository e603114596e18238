/*
 * Turns the JSON of a scenario or result file into the model's structures, checking the fields as
 * it goes, and writes scenarios back as JSON. A file given by path is read in two steps:
 * TakeStreamed parses the entries of the long lists one at a time into a StreamedLists, then
 * ParseRunFields reads the rest of the document on top of them. A document already in memory takes
 * the second step alone, starting from empty lists. The order of reading matters: a sector's
 * vertices come before its surfaces and the level before the host, because the later parts hold
 * indices that are checked against the earlier ones. The checks rely on Fail not returning, so the
 * code after one may take the value as good.
 */
#include "standin/files/scenario_json.h"

#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "host/status.h"
#include "standin/files/json_document.h"
#include "standin/files/json_layout.h"
#include "standin/files/json_reader.h"
#include "standin/files/model_layout.h"
#include "standin/files/shown_text.h"
#include "standin/files/typed_value_json.h"
#include "standin/model/kinds.h"
#include "standin/model/model_access.h"

namespace standin {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Sets `field` from `key` when the object has it.
template <class T, class Read>
void Take(const JsonAt& at, std::string_view key, T& field, Read read) {
  // An absent key leaves the field with the value that its owner was constructed with.
  if (std::optional<JsonAt> value = at.Optional(key)) field = read(*value);
}

// A thing value's name or text: plain text, or a BSTR in a typed form (by
// its UTF-16 units, null, with an odd byte).
std::string ValueText(const JsonAt& at) {
  // Only an object is tried as a typed form. The typed parser accepts other types too, so the type
  // is checked afterwards: a typed number fails here instead of becoming a name.
  if (!at.json().is_object()) return at.Text();
  const Variant text = ParseTypedValue(at);
  if (text.type() != host::VarType::Text) at.Fail("expected text: a string or a typed BSTR");
  return text.text();
}

Vec3 Point(const JsonAt& at) {
  const auto c = at.Doubles<3>();
  return {c[0], c[1], c[2]};
}

template <class Read>
void ForEach(const JsonAt& at, Read read) {
  // Items are visited in array order. Callers append what they read, so an object's position in
  // the file becomes the index by which other parts of the file refer to it.
  const std::size_t size = at.ArraySize();
  for (std::size_t i = 0; i < size; ++i) read(at.Item(i));
}

// The keys of the model's plain properties, then `others`: the fields that
// its object in a file may have.
template <class Model>
std::vector<std::string_view> KeysOf(std::initializer_list<std::string_view> others,
                                     std::span<const Property<Model>> rows = Model::Properties()) {
  // Built from the same rows that TakeProperties reads, so a property added to the model's table
  // is both allowed and read without a change here. The result holds views, not copies: the row
  // keys and the texts in `others` must outlive it.
  std::vector<std::string_view> keys;
  for (const Property<Model>& row : rows) keys.push_back(row.key);
  keys.insert(keys.end(), others.begin(), others.end());
  return keys;
}

// Sets each plain property of the model that the object has, in their order.
template <class Model>
void TakeProperties(const JsonAt& at, Model& model,
                    std::span<const Property<Model>> rows = Model::Properties()) {
  // The walk follows the table and not the file, so the order of keys in the file has no effect. A
  // property that the file leaves out keeps the model's default.
  for (const Property<Model>& row : rows) {
    const std::optional<JsonAt> value = at.Optional(row.key);
    if (!value) continue;
    // A row's field is a variant of member pointers. The generic lambda is instantiated for each
    // pointer type, and the type of the member it points to picks the reader at compile time.
    std::visit(
        [&](auto field) {
          auto& target = model.*field;
          using T = std::remove_reference_t<decltype(target)>;
          // The order of the tests matters: a plain std::int32_t has no value_type, so it has to
          // be taken before the branch that names one. The last two branches are for fixed-size
          // arrays, whose length sets how many numbers the file must give: an array of two
          // integers is read by Int32s<2>.
          if constexpr (std::is_same_v<T, Variant>)
            target = ParseTypedValue(*value);
          else if constexpr (std::is_same_v<T, Vec3>)
            target = Point(*value);
          else if constexpr (std::is_same_v<T, std::int32_t>)
            target = value->Int32();
          else if constexpr (std::is_same_v<typename T::value_type, double>)
            target = value->template Doubles<std::tuple_size_v<T>>();
          else
            target = value->template Int32s<std::tuple_size_v<T>>();
        },
        row.field);
  }
}

SurfaceVertex ParseSurfaceVertex(const JsonAt& at, const Sector& sector) {
  at.ExpectObject(KeysOf<SurfaceVertex>({"vertex"}));
  SurfaceVertex v;
  // The one field that a surface vertex must have; the plain properties are optional. Its JsonAt
  // is kept so that a bad index is reported at "vertex" itself and not at the whole object.
  const JsonAt vertex = at.Field("vertex");
  v.vertex = vertex.Int32();
  // Checked against the vertices read so far, so the sector's list must be complete by now. In a
  // sector of 4 vertices the last valid index is 3; in one without vertices no index is valid.
  if (!InRange(sector.vertices, v.vertex)) {
    vertex.Fail("vertex " + std::to_string(v.vertex) + " is not one of the sector's " +
                std::to_string(sector.vertices.size()) + " vertices");
  }
  TakeProperties(at, v);
  return v;
}

Surface ParseSurface(const JsonAt& at, const Sector& sector) {
  at.ExpectObject(KeysOf<Surface>({"normal", "vertices"}));
  Surface s;
  TakeProperties(at, s);
  // Without a "normal" the stored normal stays as Surface initialises it; none is computed from
  // the vertices here.
  if (std::optional<JsonAt> normal = at.Optional("normal")) s.stored_normal = Point(*normal);
  if (std::optional<JsonAt> vertices = at.Optional("vertices"))
    ForEach(*vertices,
            [&](const JsonAt& v) { s.vertices.push_back(ParseSurfaceVertex(v, sector)); });
  return s;
}

Sector ParseSector(const JsonAt& at) {
  at.ExpectObject(KeysOf<Sector>({"vertices", "surfaces"}));
  Sector s;
  TakeProperties(at, s);
  // Vertices go first whatever their order in the file: ParseSurface gets this half-built sector
  // and checks its vertex indices against s.vertices. With the two steps swapped, any surface that
  // names a vertex would be refused.
  if (std::optional<JsonAt> vertices = at.Optional("vertices"))
    ForEach(*vertices, [&](const JsonAt& v) { s.vertices.push_back(Point(v)); });
  if (std::optional<JsonAt> surfaces = at.Optional("surfaces"))
    ForEach(*surfaces, [&](const JsonAt& v) { s.surfaces.push_back(ParseSurface(v, s)); });
  return s;
}

Thing ParseThing(const JsonAt& at) {
  at.ExpectObject(KeysOf<Thing>({"values"}));
  Thing t;
  TakeProperties(at, t);
  if (std::optional<JsonAt> values = at.Optional("values")) {
    // A value is a pair, ["name", "text"], and not a member of an object. The pairs are appended
    // in file order, and a name given twice is kept twice.
    ForEach(*values, [&](const JsonAt& v) {
      v.ExpectArraySize(2);
      t.values.emplace_back(ValueText(v.Item(0)), ValueText(v.Item(1)));
    });
  }
  return t;
}

Light ParseLight(const JsonAt& at) {
  at.ExpectObject(KeysOf<Light>({}));
  Light l;
  TakeProperties(at, l);
  return l;
}

// Adds the objects of the level's lists to `level`, which holds those read
// from the file already (their lists in `at` are empty then).
void ParseLevel(const JsonAt& at, Level& level) {
  at.ExpectObject({"sectors", "things", "lights"});
  // These steps append and do not replace, so objects streamed in earlier stay in front and keep
  // their indices.
  if (std::optional<JsonAt> list = at.Optional("sectors"))
    ForEach(*list, [&](const JsonAt& v) { level.sectors.push_back(ParseSector(v)); });
  if (std::optional<JsonAt> list = at.Optional("things"))
    ForEach(*list, [&](const JsonAt& v) { level.things.push_back(ParseThing(v)); });
  if (std::optional<JsonAt> list = at.Optional("lights"))
    ForEach(*list, [&](const JsonAt& v) { level.lights.push_back(ParseLight(v)); });
}

// How many objects of a kind of the multi-selection the level has; -1 for
// the kinds whose entries the host does not look up.
long long ObjectsOfKind(const Level& level, int kind) {
  // The cases are positions in kSelectionNames, since ParseHost passes its loop counter over those
  // names. ParseUndoGroup maps its own words to the same numbers, so a change to the numbering has
  // to be made in all of these places.
  switch (kind) {
    case 0:
      return static_cast<long long>(level.sectors.size());
    case 3:
      return static_cast<long long>(level.things.size());
    case 5:
      return static_cast<long long>(level.lights.size());
    default:
      return -1;
  }
}

void CheckIndex(const JsonAt& at, std::int32_t index, long long count, const char* what) {
  // A negative count turns the check off, and then even a negative index passes. Otherwise the
  // index must lie from 0 to count - 1: a count of 4 takes 0 to 3, and a count of 0 refuses every
  // index.
  if (count >= 0 && (index < 0 || index >= count)) {
    at.Fail(std::string(what) + " " + std::to_string(index) + " is not in the level, which has " +
            std::to_string(count));
  }
}

UndoGroup ParseUndoGroup(const JsonAt& at, const Level& level) {
  at.ExpectObject({"name", "records"});
  UndoGroup group;
  Take(at, "name", group.name, [](const JsonAt& v) { return v.Text(); });
  if (std::optional<JsonAt> records = at.Optional("records")) {
    ForEach(*records, [&](const JsonAt& r) {
      r.ExpectObject({"kind", "index", "args"});
      UndoRecord record;
      const JsonAt kind = r.Field("kind");
      record.kind = kind.Text();
      // Set on each branch but the last, which relies on Fail not returning.
      int code;
      if (record.kind == "sector")
        code = 0;
      else if (record.kind == "thing")
        code = 3;
      else if (record.kind == "light")
        code = 5;
      else
        kind.Fail("expected \"sector\", \"thing\" or \"light\"");
      const JsonAt index = r.Field("index");
      record.index = index.Int32();
      // The kind doubles as the noun of the message, as in "sector 7 is not in the level, which
      // has 4". The level must therefore be fully read before any undo group is.
      CheckIndex(index, record.index, ObjectsOfKind(level, code), record.kind.c_str());
      if (std::optional<JsonAt> args = r.Optional("args"))
        ForEach(*args, [&](const JsonAt& a) { record.args.push_back(a.Int32()); });
      group.records.push_back(std::move(record));
    });
  }
  return group;
}

EditorState ParseHost(const JsonAt& at, const Level& level) {
  at.ExpectObject(KeysOf<EditorState>({"current", "multi_selected", "undo", "keys_sent"}));
  EditorState state;
  // The state's properties come in two tables, one for the keys of "host" itself and one for those
  // under "current". Both fill the same EditorState; "current" is a grouping in the file only.
  TakeProperties(at, state);
  if (std::optional<JsonAt> current = at.Optional("current")) {
    current->ExpectObject(KeysOf<EditorState>({}, EditorState::Current()));
    TakeProperties(*current, state, EditorState::Current());
  }
  if (std::optional<JsonAt> selected = at.Optional("multi_selected")) {
    selected->ExpectObject(
        {"sectors", "surfaces", "vertices", "things", "edges", "lights", "frames"});
    // `kind` serves as the index of the name, of the list in multi_selected and of the case in
    // ObjectsOfKind. Only sectors, things and lights get a range check; for the other kinds the
    // count is -1 and the numbers are kept as given. An index listed twice stays twice.
    for (int kind = 0; kind < kSelectionKinds; ++kind) {
      std::optional<JsonAt> list = selected->Optional(kSelectionNames[kind]);
      if (!list) continue;
      ForEach(*list, [&](const JsonAt& v) {
        const std::int32_t index = v.Int32();
        CheckIndex(v, index, ObjectsOfKind(level, kind), "index");
        state.multi_selected[kind].push_back(index);
      });
    }
  }
  if (std::optional<JsonAt> undo = at.Optional("undo"))
    ForEach(*undo, [&](const JsonAt& v) { state.undo.push_back(ParseUndoGroup(v, level)); });
  if (std::optional<JsonAt> keys = at.Optional("keys_sent")) {
    ForEach(*keys, [&](const JsonAt& v) {
      const auto pair = v.Int32s<2>();
      state.keys_sent.emplace_back(pair[0], pair[1]);
    });
  }
  return state;
}

// The object and member that an answer or a fault names.
void ParseTarget(const JsonAt& at, MemberCheck has_member, std::string& object,
                 std::string& member) {
  // The places of both fields are kept, so that a failure points at the object or the member and
  // not at the whole answer or fault.
  const JsonAt object_at = at.Field("object");
  object = object_at.Text();
  std::string kind;
  if (!ParseObjectSelector(object, kind)) {
    object_at.Fail("expected an object kind (" + ObjectKindNames() +
                   ") or a label such as \"Sector[2]\" or \"Surface[2,0]\"");
  }
  const JsonAt member_at = at.Field("member");
  member = member_at.Text();
  // Without a `has_member` any member name is accepted. The check is asked about the kind that the
  // selector gave, not about the text of the label.
  if (has_member && !has_member(kind, member))
    member_at.Fail(kind + " has no member '" + QuotedStart(member) + "'");
}

Answer ParseAnswer(const JsonAt& at, MemberCheck has_member) {
  at.ExpectObject({"object", "member", "value", "args"});
  Answer answer;
  ParseTarget(at, has_member, answer.object, answer.member);
  answer.value = ParseTypedValue(at.Field("value"));
  if (std::optional<JsonAt> args = at.Optional("args")) {
    // The list is made before its items are read, so "args": [] gives a present but empty list,
    // which is not the same as no "args" at all. AnswerJson keeps the two apart when it writes
    // them.
    answer.args.emplace();
    ForEach(*args, [&](const JsonAt& v) { answer.args->push_back(ParseTypedValue(v)); });
  }
  return answer;
}

const char* FaultKindName(Fault::Kind kind) {
  // These words must stay the ones that ParseFault compares with, or a scenario written by
  // ScenarioToJson could not be read again.
  switch (kind) {
    case Fault::Kind::Exception:
      return "exception";
    case Fault::Kind::Status:
      return "status";
    case Fault::Kind::Missing:
      return "missing";
  }
  return "";
}

Fault ParseFault(const JsonAt& at, MemberCheck has_member) {
  at.ExpectObject({"object", "member", "call", "kind", "description", "status", "form"});
  Fault fault;
  ParseTarget(at, has_member, fault.object, fault.member);
  // The kind is settled first because the rules for "status" and "form" below depend on it.
  // Without the key the fault keeps the kind that Fault starts with.
  if (std::optional<JsonAt> kind = at.Optional("kind")) {
    const std::string name = kind->Text();
    if (name == "exception")
      fault.kind = Fault::Kind::Exception;
    else if (name == "status")
      fault.kind = Fault::Kind::Status;
    else if (name == "missing")
      fault.kind = Fault::Kind::Missing;
    else
      kind->Fail("expected \"exception\", \"status\" or \"missing\"");
  }
  if (std::optional<JsonAt> call = at.Optional("call")) {
    fault.call = call->Int32();
    if (fault.call < 0) call->Fail("expected 0 (every call) or the number of the call, from 1");
  }
  Take(at, "description", fault.description, [](const JsonAt& v) { return v.Text(); });
  // A status fault without a "status" gets the general failure code. One that is given must be
  // negative as a signed 32-bit number, which means its top bit is set: 0x80000001 passes, while 0
  // and 1 are success codes and are refused.
  if (fault.kind == Fault::Kind::Status) {
    fault.status = host::kStatusFail;
    if (std::optional<JsonAt> status = at.Optional("status")) {
      fault.status = ParseStatusCode(*status);
      if (fault.status >= 0) status->Fail("a success code is no failure; expected 0x8... ");
    }
  } else if (std::optional<JsonAt> status = at.Optional("status")) {
    // Refused and not ignored, so that a status given without the matching kind does not silently
    // have no effect.
    status->Fail("only a fault of kind \"status\" has a status");
  }
  if (std::optional<JsonAt> form = at.Optional("form")) {
    // Tested before the word itself is looked at, so a missing member with any form at all fails
    // with this message.
    if (fault.kind == Fault::Kind::Missing) form->Fail("a missing member is missing in every form");
    const std::string name = form->Text();
    if (name == "read")
      fault.form = host::CallForm::Read;
    else if (name == "call")
      fault.form = host::CallForm::Call;
    else if (name == "write")
      fault.form = host::CallForm::Write;
    else
      form->Fail("expected \"read\", \"call\" or \"write\"");
  }
  return fault;
}

ordered_json AnswerJson(const Answer& a) {
  ordered_json out{
      {"object", a.object}, {"member", a.member}, {"value", TypedValueToJson(a.value)}};
  // Written only when the answer has the list, even an empty one, so that reading the text back
  // gives the same state.
  if (a.args) {
    out["args"] = ordered_json::array();
    for (const Variant& v : *a.args) out["args"].push_back(TypedValueToJson(v));
  }
  return out;
}

ordered_json FaultJson(const Fault& f) {
  ordered_json out{{"object", f.object},
                   {"member", f.member},
                   {"call", f.call},
                   {"kind", FaultKindName(f.kind)},
                   {"description", f.description}};
  // Only for the kind that may have one: ParseFault rejects a status on the other kinds, so
  // writing it for them would make a file that cannot be read back.
  if (f.kind == Fault::Kind::Status) out["status"] = StatusCodeToJson(f.status);
  if (f.form) out["form"] = host::CallFormName(*f.form);
  return out;
}

}  // namespace

// Uses the layout function that WriteResultJson also uses for the host, so the fields of the two
// outputs come from one place.
ordered_json HostToJson(const EditorState& state) { return JsonOf(state, LayOutHost); }
ordered_json LevelToJson(const Level& level) { return JsonOf(level, LayOutLevel); }

namespace {

// The lists that grow with the level and with the run: a file is read one
// of their entries at a time.
const JsonStreamedArrays kStreamedLists = {
    "/level/sectors",        "/level/things",        "/level/lights",       "/trace",
    "/before/level/sectors", "/before/level/things", "/before/level/lights"};

// What has been read of the streamed lists.
struct StreamedLists {
  // Filled from the lists under "/level"; before_level takes those under "/before/level". Of the
  // trace only the number of entries is kept, not the entries.
  Level level;
  Level before_level;
  std::size_t trace_size = 0;
};

// A value of the trace: a typed value, or an object, which the trace shows
// by its label.
void CheckTracedValue(const JsonAt& at) {
  const json& value = at.json();
  // contains() has to come before value["vt"]: on a const json, operator[] with an absent key is
  // undefined behaviour.
  if (value.is_object() && value.contains("vt") &&
      value["vt"] == host::TypeName(host::VarType::Object)) {
    at.ExpectObject({"vt", "value"});
    // The label may be left out, but one that is there must be text.
    if (std::optional<JsonAt> label = at.Optional("value")) label->Text();
    return;
  }
  // Parsed only for its checks; the value is dropped.
  ParseTypedValue(at);
}

template <class Check>
void CheckValues(const JsonAt& at, std::size_t size, Check check) {
  // A list of another length fails before any of its items is looked at.
  at.ExpectArraySize(size);
  ForEach(at, check);
}

void CheckTraceEntry(const JsonAt& at) {
  at.ExpectObject(
      {"object", "member", "form", "result_asked", "passing", "in", "out", "result", "error"});
  at.Field("object").Text();
  at.Field("member").Text();
  const JsonAt form = at.Field("form");
  const std::string form_name = form.Text();
  if (form_name != "read" && form_name != "call" && form_name != "write")
    form.Fail("expected \"read\", \"call\" or \"write\"");
  if (std::optional<JsonAt> asked = at.Optional("result_asked")) asked->Bool();
  const JsonAt passing = at.Field("passing");
  // "passing" sets the number of arguments, and "in" and "out" must have the same length. By-value
  // arguments are repeated in "out", so a call passing ["val", "ref"] needs two values in both
  // lists, not one in "out".
  const std::size_t arguments = passing.ArraySize();
  ForEach(passing, [](const JsonAt& p) {
    const std::string name = p.Text();
    if (name != "val" && name != "ref" && name != "any")
      p.Fail("expected \"val\", \"ref\" or \"any\"");
  });
  CheckValues(at.Field("in"), arguments, CheckTracedValue);
  CheckValues(at.Field("out"), arguments, CheckTracedValue);
  CheckTracedValue(at.Field("result"));
  if (std::optional<JsonAt> error = at.Optional("error")) error->Text();
}

std::vector<platform::ShownMessage> ParseMessages(const JsonAt& at) {
  std::vector<platform::ShownMessage> messages;
  ForEach(at, [&](const JsonAt& item) {
    item.ExpectObject({"caption", "type", "text"});
    platform::ShownMessage m;
    m.caption = item.Field("caption").Text();
    const JsonAt type = item.Field("type");
    // Read as 64 bits because the type is an unsigned 32-bit number: 0xFFFFFFFF is valid here but
    // would not fit a signed 32-bit read. The range test makes the cast below lossless.
    const std::int64_t code = type.Int64();
    if (code < 0 || code > 0xFFFFFFFFll) type.Fail("expected a message box type of 32 bits");
    m.type = static_cast<std::uint32_t>(code);
    m.text = item.Field("text").Text();
    messages.push_back(std::move(m));
  });
  return messages;
}

// The scenario of the object at `at`, whose level holds `level`'s objects
// and those of its own lists.
Scenario ParseScenarioFields(const JsonAt& at, Level level, MemberCheck has_member) {
  Scenario scenario;
  // The level is completed before the host is parsed, wherever the two stand in the file, because
  // selections and undo records are checked against its object counts.
  scenario.level = std::move(level);
  if (std::optional<JsonAt> level_at = at.Optional("level")) ParseLevel(*level_at, scenario.level);
  if (std::optional<JsonAt> host = at.Optional("host"))
    scenario.state = ParseHost(*host, scenario.level);
  if (std::optional<JsonAt> answers = at.Optional("answers"))
    ForEach(*answers,
            [&](const JsonAt& v) { scenario.answers.push_back(ParseAnswer(v, has_member)); });
  if (std::optional<JsonAt> faults = at.Optional("faults"))
    ForEach(*faults,
            [&](const JsonAt& v) { scenario.faults.push_back(ParseFault(v, has_member)); });
  return scenario;
}

RunFile ParseRunFields(const json& document, StreamedLists streamed, MemberCheck has_member) {
  const JsonAt at(document, "");
  at.ExpectObject({"comment", "host", "level", "answers", "faults", "before", "trace", "lookups",
                   "declared_types", "messages", "exit_code", "reason"});
  if (std::optional<JsonAt> comment = at.Optional("comment")) comment->Text();
  RunFile file;
  file.scenario = ParseScenarioFields(at, std::move(streamed.level), has_member);
  // What only a result holds.
  if (std::optional<JsonAt> before = at.Optional("before")) {
    // ParseScenarioFields would also take answers and faults, but this list of keys has refused
    // them already, so "before" yields a host and a level only.
    before->ExpectObject({"host", "level"});
    file.before = ParseScenarioFields(*before, std::move(streamed.before_level), has_member);
  }
  file.trace_size = streamed.trace_size;
  if (std::optional<JsonAt> trace = at.Optional("trace")) {
    // Entries that were streamed are counted already and their list is empty here, while a
    // document in memory has them all in this list. A trace of 412 entries thus counts as 412 + 0
    // or 0 + 412.
    file.trace_size += trace->ArraySize();
    ForEach(*trace, CheckTraceEntry);
  }
  if (std::optional<JsonAt> types = at.Optional("declared_types")) {
    file.declared_types = types->Bool();
  }
  if (std::optional<JsonAt> lookups = at.Optional("lookups")) {
    file.lookups = lookups->Int64();
    if (file.lookups < 0) lookups->Fail("expected a count of 0 or more");
  }
  if (std::optional<JsonAt> messages = at.Optional("messages"))
    file.messages = ParseMessages(*messages);
  // WriteResultJson writes null when there is no exit code, so null is read like an absent key and
  // leaves the field unset.
  if (std::optional<JsonAt> code = at.Optional("exit_code"); code && !code->json().is_null())
    file.exit_code = code->Int32();
  if (std::optional<JsonAt> reason = at.Optional("reason")) file.reason = reason->Text();
  return file;
}

// Where a streamed entry goes, by the pointer of its list.
void TakeStreamed(const std::string& pointer, const json& element, StreamedLists& lists) {
  const JsonAt at(element, pointer);
  // Cuts off the entry's index: "/before/level/things/12" gives "/before/level/things". The full
  // pointer stays with `at`, so a failure inside the entry still names its place in the file.
  const std::string_view list = std::string_view(pointer).substr(0, pointer.rfind('/'));
  if (list == "/trace") {
    CheckTraceEntry(at);
    ++lists.trace_size;
    return;
  }
  // Entries can be parsed on their own as they arrive, since a surface's vertex indices refer to
  // its own sector. Indices into the level itself wait for ParseRunFields.
  Level& level = list.starts_with("/before/") ? lists.before_level : lists.level;
  // The last branch takes whatever is left, which is right only while kStreamedLists names no
  // lists but the trace, sectors, things and lights. A further list there needs a branch of its
  // own here.
  if (list.ends_with("/sectors"))
    level.sectors.push_back(ParseSector(at));
  else if (list.ends_with("/things"))
    level.things.push_back(ParseThing(at));
  else
    level.lights.push_back(ParseLight(at));
}

}  // namespace

RunFile ParseRunFile(const json& document, MemberCheck has_member) {
  return ParseRunFields(document, {}, has_member);
}

Scenario ParseScenario(const json& document, MemberCheck has_member) {
  // A result file serves as a scenario too. Its trace, messages and other result fields are
  // dropped, but they are checked first, so a fault in them fails this call as well.
  return ParseRunFile(document, has_member).scenario;
}

Scenario ParseScenario(const ordered_json& document, MemberCheck has_member) {
  // Copies the document into the unordered kind. The loss of key order does no harm, because
  // fields are looked up by name.
  return ParseScenario(json(document), has_member);
}

RunFile LoadRunFile(const std::string& path, MemberCheck has_member) {
  StreamedLists lists;
  // The callback has seen all the streamed entries by the time this returns, so `lists` is
  // complete when it is moved into ParseRunFields, which then checks the host's indices against
  // it.
  const json rest = ReadJsonFile(
      path, kStreamedLists,
      [&](const std::string& pointer, json& element) { TakeStreamed(pointer, element, lists); });
  return ParseRunFields(rest, std::move(lists), has_member);
}

Scenario LoadScenario(const std::string& path, MemberCheck has_member) {
  return LoadRunFile(path, has_member).scenario;
}

ordered_json ScenarioToJson(const Scenario& scenario) {
  ordered_json out;
  out["host"] = HostToJson(scenario.state);
  out["level"] = LevelToJson(scenario.level);
  // "answers" and "faults" are written even when empty, as empty arrays, which ParseScenario reads
  // back as no entries.
  out["answers"] = ordered_json::array();
  for (const Answer& a : scenario.answers) out["answers"].push_back(AnswerJson(a));
  out["faults"] = ordered_json::array();
  for (const Fault& f : scenario.faults) out["faults"].push_back(FaultJson(f));
  return out;
}

}  // namespace standin
