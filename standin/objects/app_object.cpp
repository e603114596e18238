/*
 * Builds the table of named members through which a caller reads and changes the editor's state:
 * the multi-selection, the current sector and surface, the keys sent and the undo history. Each
 * member is a function that receives the App object and the positional arguments, so one table
 * serves all App objects. Members that take an index check it before they change state, and those
 * with nothing to answer return an empty Variant. The undo members depend on call order, since a
 * record joins whichever group was started last.
 */
#include "standin/objects/app_object.h"

#include <string>
#include <vector>

#include "standin/model/model_access.h"
#include "standin/objects/level_object.h"

namespace standin {
namespace {

using App = AppObject;

// Returns the list itself, not a copy, so that ClearMultiselection can empty it in place. The
// range check comes first because kind arrives straight from the caller in NMultiSelected and
// ClearMultiselection.
std::vector<std::int32_t>& Selection(App& app, std::int32_t kind) {
  if (kind < 0 || kind >= kSelectionKinds)
    host::RaiseHostException("Selection kind " + std::to_string(kind) + " out of range.");
  return app.state().multi_selected[kind];
}

// GetSelectedSC, GetSelectedTH, GetSelectedLT: entry i of one kind.
Member<App> Selected(std::string_view name, std::int32_t kind) {
  // kind is captured by value because the function lives on in the static table after this call
  // has returned.
  return {name, Shape::Method, "i", [kind](App& app, Arguments& a) {
            const std::int32_t position = a.Int(0);
            const std::vector<std::int32_t>& selected = Selection(app, kind);
            if (!InRange(selected, position))
              host::RaiseHostException("Selection position " + std::to_string(position) +
                                       " out of range for kind " + std::to_string(kind) + ".");
            return Variant(selected[position]);
          }};
}

// A record in the group opened last; outside any group in a group named "".
void SaveUndo(App& app, std::string kind, std::int32_t index, std::vector<std::int32_t> args) {
  // No member here closes a group, so a record after StartUndo joins that group until the next
  // StartUndo. From an empty history, a save, StartUndo("a") and another save leave two groups, ""
  // and "a", with one record each.
  std::vector<UndoGroup>& undo = app.state().undo;
  if (undo.empty()) undo.push_back({});
  undo.back().records.push_back({std::move(kind), index, std::move(args)});
}

}  // namespace

std::span<const Member<App>> AppObject::Members() {
  // Built on the first call and unchanged afterwards, so the span returned stays valid for the
  // rest of the run.
  static const std::vector<Member<App>> members = [] {
    std::vector<Member<App>> members = WithProperties<App>({
        {"Level", Shape::Property, "",
         [](App& app, Arguments&) { return Variant(HandOut<LevelObject>(app.weak_host_state())); }},
        {"NMultiSelected", Shape::Method, "i",
         [](App& app, Arguments& a) {
           return Variant(static_cast<std::int32_t>(Selection(app, a.Int(0)).size()));
         }},
        Selected("GetSelectedSC", 0),
        Selected("GetSelectedTH", 3),
        Selected("GetSelectedLT", 5),
        {"ClearMultiselection", Shape::Method, "i",
         [](App& app, Arguments& a) {
           Selection(app, a.Int(0)).clear();
           return Variant();
         }},
        {"SendKey", Shape::Method, "ii",
         [](App& app, Arguments& a) {
           app.state().keys_sent.emplace_back(a.Int(0), a.Int(1));
           return Variant();
         }},
        {"StartUndo", Shape::Method, "s",
         [](App& app, Arguments& a) {
           app.state().undo.push_back({a.Text(0), {}});
           return Variant();
         }},
        {"GetCurSF", Shape::Method, "II",
         [](App& app, Arguments& a) {
           const EditorState& state = app.state();
           // The sector is checked first because the next check indexes the level with it. Both
           // come before Out, so a failure leaves the caller's variables as they were.
           if (!InRange(app.level().sectors, state.cur_sector))
             host::RaiseHostException("No sector is current.");
           if (!InRange(app.level().sectors[state.cur_sector].surfaces, state.cur_surface))
             host::RaiseHostException("No surface is current.");
           a.Out(0, std::array<std::int32_t, 2>{state.cur_sector, state.cur_surface});
           return Variant();
         }},
        {"SetCurSF", Shape::Method, "II",
         [](App& app, Arguments& a) {
           // Both are inputs here, although "II" also declares the outputs of GetCurSF. The
           // capital only demands an exact I4 of an argument passed by reference; one passed by
           // value is converted.
           const std::int32_t sector = a.Int(0), surface = a.Int(1);
           // Called for its check alone. It precedes both assignments, so a refused pair leaves
           // the current sector and surface unchanged.
           SurfaceAt(app.level(), sector, surface);
           app.state().cur_sector = sector;
           app.state().cur_surface = surface;
           return Variant();
         }},
        {"SaveUndoForSector", Shape::Method, "Iii",
         [](App& app, Arguments& a) {
           const std::int32_t index = a.Int(0);
           // An index that is refused here adds no undo record, nor does a later argument that
           // fails to convert, since the arguments are evaluated before SaveUndo runs.
           SectorAt(app.level(), index);
           SaveUndo(app, "sector", index, {a.Int(1), a.Int(2)});
           return Variant();
         }},
        {"SaveUndoForThing", Shape::Method, "Ii",
         [](App& app, Arguments& a) {
           const std::int32_t index = a.Int(0);
           ThingAt(app.level(), index);
           SaveUndo(app, "thing", index, {a.Int(1)});
           return Variant();
         }},
        {"SaveUndoForLight", Shape::Method, "Ii",
         [](App& app, Arguments& a) {
           const std::int32_t index = a.Int(0);
           LightAt(app.level(), index);
           SaveUndo(app, "light", index, {a.Int(1)});
           return Variant();
         }},
    });
    // The current objects that have a property member of their own.
    for (const Property<EditorState>& row : EditorState::Current()) {
      if (!row.member.empty())
        AddPropertyMembers(
            row, [](App& app) -> EditorState& { return app.model(); }, members);
    }
    return members;
  }();
  return members;
}

// The member pointer tells which field is meant; for cur_thing, ThingAt is called for its check
// and its result is dropped.
void AppObject::CheckIndex(std::int32_t EditorState::*field, std::int32_t index) {
  if (field == &EditorState::cur_thing) ThingAt(level(), index);
}

}  // namespace standin
