#include "standin/files/model_layout.h"

#include <span>
#include <type_traits>
#include <variant>

#include "standin/files/typed_value_json.h"

namespace standin {
namespace {

void Doubles(JsonLayout& layout, std::span<const double> values) {
  layout.BeginArray();
  for (double v : values) layout.Double(v);
  layout.End();
}

void Point(JsonLayout& layout, const Vec3& p) { Doubles(layout, std::array{p.x, p.y, p.z}); }

void Integers(JsonLayout& layout, std::span<const std::int32_t> values) {
  layout.BeginArray();
  for (std::int32_t v : values) layout.Integer(v);
  layout.End();
}

// Each plain property of the model under its key, in their order.
template <class Model>
void LayOutProperties(JsonLayout& layout, const Model& model,
                      std::span<const Property<Model>> rows = Model::Properties()) {
  for (const Property<Model>& row : rows) {
    layout.Key(row.key);
    std::visit(
        [&](auto field) {
          const auto& value = model.*field;
          using T = std::remove_cvref_t<decltype(value)>;
          if constexpr (std::is_same_v<T, Variant>)
            LayOutTypedValue(layout, value);
          else if constexpr (std::is_same_v<T, Vec3>)
            Point(layout, value);
          else if constexpr (std::is_same_v<T, std::int32_t>)
            layout.Integer(value);
          else if constexpr (std::is_same_v<typename T::value_type, double>)
            Doubles(layout, value);
          else
            Integers(layout, value);
        },
        row.field);
  }
}

void LayOutSurface(JsonLayout& layout, const Surface& s) {
  layout.BeginObject();
  LayOutProperties(layout, s);
  if (s.stored_normal) layout.Key("normal"), Point(layout, *s.stored_normal);
  layout.Key("vertices"), layout.BeginArray();
  for (const SurfaceVertex& v : s.vertices) {
    layout.BeginObject();
    layout.Key("vertex"), layout.Integer(v.vertex);
    LayOutProperties(layout, v);
    layout.End();
  }
  layout.End();
  layout.End();
}

}  // namespace

void LayOutSector(JsonLayout& layout, const Sector& s) {
  layout.BeginObject();
  LayOutProperties(layout, s);
  layout.Key("vertices"), layout.BeginArray();
  for (const Vec3& v : s.vertices) Point(layout, v);
  layout.End();
  layout.Key("surfaces"), layout.BeginArray();
  for (const Surface& surface : s.surfaces) LayOutSurface(layout, surface);
  layout.End();
  layout.End();
}

void LayOutThing(JsonLayout& layout, const Thing& t) {
  layout.BeginObject();
  LayOutProperties(layout, t);
  layout.Key("values"), layout.BeginArray();
  for (const auto& [name, text] : t.values) {
    layout.BeginArray();
    LayOutTypedValue(layout, Variant(name)), LayOutTypedValue(layout, Variant(text));
    layout.End();
  }
  layout.End();
  layout.End();
}

void LayOutLight(JsonLayout& layout, const Light& l) {
  layout.BeginObject();
  LayOutProperties(layout, l);
  layout.End();
}

void LayOutLevel(JsonLayout& layout, const Level& level) {
  layout.BeginObject();
  layout.Key("sectors"), layout.BeginArray();
  for (const Sector& s : level.sectors) LayOutSector(layout, s);
  layout.End();
  layout.Key("things"), layout.BeginArray();
  for (const Thing& t : level.things) LayOutThing(layout, t);
  layout.End();
  layout.Key("lights"), layout.BeginArray();
  for (const Light& l : level.lights) LayOutLight(layout, l);
  layout.End();
  layout.End();
}

void LayOutHost(JsonLayout& layout, const EditorState& state) {
  layout.BeginObject();
  LayOutProperties(layout, state);
  layout.Key("current"), layout.BeginObject();
  LayOutProperties(layout, state, EditorState::Current());
  layout.End();
  layout.Key("multi_selected"), layout.BeginObject();
  for (int kind = 0; kind < kSelectionKinds; ++kind)
    layout.Key(kSelectionNames[kind]), Integers(layout, state.multi_selected[kind]);
  layout.End();
  layout.Key("undo"), layout.BeginArray();
  for (const UndoGroup& group : state.undo) {
    layout.BeginObject();
    layout.Key("name"), layout.String(group.name);
    layout.Key("records"), layout.BeginArray();
    for (const UndoRecord& r : group.records) {
      layout.BeginObject();
      layout.Key("kind"), layout.String(r.kind);
      layout.Key("index"), layout.Integer(r.index);
      layout.Key("args"), Integers(layout, r.args);
      layout.End();
    }
    layout.End();
    layout.End();
  }
  layout.End();
  layout.Key("keys_sent"), layout.BeginArray();
  for (const auto& [a, b] : state.keys_sent) Integers(layout, std::array{a, b});
  layout.End();
  layout.End();
}

}  // namespace standin
