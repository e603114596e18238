/*
 * Writes the model as JSON by two routes that must agree. The LayOut functions describe a sector,
 * thing, light, level or editor state to a JsonLayout. LevelItemWriter instead appends text
 * straight to a sink, adding up the width each object or list would take on one line. Its helpers
 * share `out_` and `plain_`, which WriteItem sets before anything is written; once `plain_` is
 * false, WriteItem takes the text back and has the LayOut functions do the item again. A change of
 * member, order or value form therefore has to be made on both routes.
 */
#include "standin/files/model_layout.h"

#include <charconv>
#include <cmath>
#include <span>
#include <type_traits>
#include <variant>

#include "host/utf16_text.h"
#include "standin/files/typed_value_json.h"

namespace standin {
namespace {

void Doubles(JsonLayout& layout, std::span<const double> values) {
  layout.BeginArray();
  for (double v : values) layout.Double(v);
  layout.End();
}

// The temporary array lives until the end of the full expression, so the span Doubles gets stays
// valid for the whole call.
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
          // Only the branch that matches the field's type is compiled. The last two tell number
          // arrays apart by their value_type; a new kind of field needs its branch here and in
          // LevelItemWriter::Properties.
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
  // The comma keeps key and value under the one `if`: a surface without a stored normal gets no
  // "normal" member at all, just as in Broken.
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
  // Names and lists share the index, so kSelectionNames has to stay in the order of
  // multi_selected; a kind with nothing selected still gets its key, with an empty list.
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

namespace {

// The room for a value at `column` of its line.
std::size_t Room(std::size_t column) { return kJsonLineWidth - std::min(column, kJsonLineWidth); }

// Tells from the first character whether a written value could be broken over lines. A text that
// starts with a bracket does not count, as its JSON form starts with a quote.
bool IsContainer(std::string_view json_text) {
  return !json_text.empty() && (json_text.front() == '[' || json_text.front() == '{');
}

}  // namespace

template <class Model, class Members>
void LevelItemWriter::WriteItem(const Model& item, std::size_t indent, JsonSink& out,
                                Members members) {
  const std::size_t start = out.size();
  out_ = &out;
  plain_ = true;
  Lines lines = Open('{', indent, false);
  members(lines);
  Close(lines, '}');
  // By now the item stands broken into one member per line. That is right only when no helper
  // objected and the one-line form is too wide for the room after `indent`; an item short enough
  // for one line goes to the general layout too.
  if (plain_ && lines.width > Room(indent)) return;
  out.TakeBack(start);
  layout_.Clear();
  if constexpr (std::is_same_v<Model, Sector>) LayOutSector(layout_, item);
  if constexpr (std::is_same_v<Model, Thing>) LayOutThing(layout_, item);
  if constexpr (std::is_same_v<Model, Light>) LayOutLight(layout_, item);
  layout_.Print(indent, indent, out);
}

void LevelItemWriter::Write(const Sector& sector, std::size_t indent, JsonSink& out) {
  WriteItem(sector, indent, out, [&](Lines& lines) {
    Properties(lines, sector);
    // The right side of += is evaluated first, so the width Next adds for the key is already in
    // `lines.width` when the list's width is added. Next also writes the key before LeafList opens
    // its bracket, being an argument of the call.
    lines.width +=
        LeafList(sector.vertices, indent + 2, Next(lines, "\"vertices\": "), [&](const Vec3& p) {
          return Doubles(std::array{p.x, p.y, p.z});
        });
    lines.width += Surfaces(sector.surfaces, indent + 2, Next(lines, "\"surfaces\": "));
  });
}

void LevelItemWriter::Write(const Thing& thing, std::size_t indent, JsonSink& out) {
  WriteItem(thing, indent, out, [&](Lines& lines) {
    Properties(lines, thing);
    lines.width += LeafList(thing.values, indent + 2, Next(lines, "\"values\": "),
                            [&](const std::pair<std::string, std::string>& value) {
                              Lines pair = Open('[', 0, true);
                              Next(pair, {}), pair.width += Text(value.first);
                              Next(pair, {}), pair.width += Text(value.second);
                              Close(pair, ']');
                              return pair.width;
                            });
  });
}

void LevelItemWriter::Write(const Light& light, std::size_t indent, JsonSink& out) {
  WriteItem(light, indent, out, [&](Lines& lines) { Properties(lines, light); });
}

LevelItemWriter::Lines LevelItemWriter::Open(char bracket, std::size_t indent, bool one_line) {
  *out_ << bracket;
  return Lines{.indent = indent, .one_line = one_line};
}

// Starts the next member: its line, or ", " on one line, and its key as a
// JSON string with ": " after it (none in a list); gives the column of
// its value.
std::size_t LevelItemWriter::Next(Lines& lines, std::string_view quoted_key) {
  JsonSink& out = *out_;
  if (!lines.one_line)
    out.BreakLine(!lines.first, lines.indent + 2);
  else if (!lines.first)
    out << ", ";
  if (!quoted_key.empty()) out << quoted_key;
  // Counts the one-line form even while members go on lines of their own; the caller adds the
  // value's width. {"a": 1} comes to 2 for the brackets, 5 for the key and 1 for the value, 8 in
  // all.
  lines.width += (lines.first ? 0 : 2) + quoted_key.size();
  lines.first = false;
  // Holds for a member on its own line: at indent 4, the 12 characters of "vertices" with its
  // quotes, colon and space give 4 + 2 + 12 = 18.
  return lines.indent + 2 + quoted_key.size();
}

void LevelItemWriter::Close(Lines& lines, char bracket) {
  // Next asks BreakLine for a comma only after an earlier member; before the closing bracket there
  // must be none, hence false.
  if (!lines.one_line) out_->BreakLine(false, lines.indent);
  *out_ << bracket;
}

template <class Writer>
void LevelItemWriter::Member(Lines& lines, std::string_view key, Writer write) {
  const std::size_t column = Next(lines, key);
  const std::size_t at = out_->size();
  const std::size_t width = write();
  lines.width += width;
  // Only an array or object can be broken further, so only these make the item leave this route
  // when too wide; a long text or number stays on its line. Members of a one-line object are not
  // checked here, as LeafList measures the whole object.
  if (!lines.one_line && IsContainer(out_->Since(at)) && width > Room(column)) plain_ = false;
}

// The keys of the model's plain properties as JSON strings with ": ".
template <class Model>
const std::vector<std::string>& QuotedKeys() {
  // Built on first use, once per Model, and kept. The order is that of Model::Properties(), which
  // Properties relies on when it counts `k` along with the rows.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> quoted;
    for (const Property<Model>& row : Model::Properties()) {
      AppendJsonString(row.key, quoted.emplace_back());
      quoted.back() += ": ";
    }
    return quoted;
  }();
  return keys;
}

template <class Model>
void LevelItemWriter::Properties(Lines& lines, const Model& model) {
  const std::vector<std::string>& keys = QuotedKeys<Model>();
  std::size_t k = 0;
  for (const Property<Model>& row : Model::Properties()) {
    Member(lines, keys[k++], [&] {
      return std::visit(
          [&](auto field) -> std::size_t {
            const auto& value = model.*field;
            using T = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Variant>)
              return Value(value);
            else if constexpr (std::is_same_v<T, Vec3>)
              return Doubles(std::array{value.x, value.y, value.z});
            else if constexpr (std::is_same_v<T, std::int32_t>)
              return Integer(value);
            else if constexpr (std::is_same_v<typename T::value_type, double>)
              return Doubles(value);
            else
              return Integers(value);
          },
          row.field);
    });
  }
}

// A list of values each written on one line by `write_item`, which gives
// its width: on the list's line where all of it fits there, else one per
// line, each of which must fit on its line.
template <class Item, class ItemWriter>
std::size_t LevelItemWriter::LeafList(const std::vector<Item>& items, std::size_t indent,
                                      std::size_t column, ItemWriter write_item) {
  // Writes the list broken first and measures it on the way. A list that turns out to fit is taken
  // back and written again, so `write_item` can run twice per item and must write the same both
  // times.
  const std::size_t start = out_->size();
  Lines lines = Open('[', indent, false);
  bool fit = true;
  for (const Item& item : items) {
    const std::size_t item_column = Next(lines, {});
    const std::size_t width = write_item(item);
    lines.width += width;
    fit = fit && width <= Room(item_column);
  }
  Close(lines, ']');
  if (lines.width > Room(column)) {
    // The broken form stays. An item that overflows its own line is not broken up here, so it
    // sends the whole sector or thing to the general layout; `plain_ &&` keeps an earlier
    // objection from being undone.
    plain_ = plain_ && fit;
    return lines.width;
  }
  out_->TakeBack(start);
  Lines one = Open('[', indent, true);
  for (const Item& item : items) Next(one, {}), write_item(item);
  Close(one, ']');
  return lines.width;
}

// The surfaces of a sector, one per line, each broken into its members.
std::size_t LevelItemWriter::Surfaces(const std::vector<Surface>& surfaces, std::size_t indent,
                                      std::size_t column) {
  const std::size_t start = out_->size();
  Lines lines = Open('[', indent, false);
  for (const Surface& surface : surfaces) {
    Next(lines, {});
    // Indents step by 2: with the sector at 4, this list opens on a line at 6, each surface stands
    // at 8 and its members at 10.
    lines.width += Broken(surface, indent + 2);
  }
  Close(lines, ']');
  // A list without surfaces fits on its line; one with them is taken to
  // be too long for it.
  if (lines.width <= Room(column)) {
    // The one-line form of a list with surfaces is not written here: the "[]" then stands only
    // until WriteItem takes the whole sector back.
    if (!surfaces.empty()) plain_ = false;
    out_->TakeBack(start);
    *out_ << "[]";
  }
  return lines.width;
}

std::size_t LevelItemWriter::Broken(const Surface& surface, std::size_t indent) {
  Lines lines = Open('{', indent, false);
  Properties(lines, surface);
  if (const std::optional<Vec3>& n = surface.stored_normal) {
    Member(lines, "\"normal\": ", [&] { return Doubles(std::array{n->x, n->y, n->z}); });
  }
  lines.width += LeafList(surface.vertices, indent + 2, Next(lines, "\"vertices\": "),
                          [&](const SurfaceVertex& v) { return Vertex(v); });
  Close(lines, '}');
  // The members were put on lines of their own before the width was known; a surface that would
  // fit on one line belongs there, so the general layout has to write it.
  if (lines.width <= Room(indent)) plain_ = false;
  return lines.width;
}

std::size_t LevelItemWriter::Vertex(const SurfaceVertex& vertex) {
  // Indent 0 has no effect, as a one-line object breaks no line; LeafList checks the width
  // returned here against the room.
  Lines lines = Open('{', 0, true);
  Member(lines, "\"vertex\": ", [&] { return Integer(vertex.vertex); });
  Properties(lines, vertex);
  Close(lines, '}');
  return lines.width;
}

// A property of any type: the plain numbers, booleans and texts written
// here, every other value as its typed form lays it out on one line.
std::size_t LevelItemWriter::Value(const Variant& value) {
  // What breaks out of the switch goes to Typed, as arrays do: a NaN or infinite R8, a text that
  // is not UTF-8, a type without a case. Unlike a non-finite number in a list, these do not give
  // up the item.
  if (!value.IsArray()) {
    switch (value.type()) {
      case host::VarType::I4:
        return Integer(value.signed_value());
      case host::VarType::R8:
        if (std::isfinite(value.real())) return Double(value.real());
        break;
      case host::VarType::Text:
        if (host::IsProperUtf8(value.text())) return Quoted(value.text());
        break;
      case host::VarType::Bool:
        *out_ << (value.signed_value() != 0 ? "true" : "false");
        return value.signed_value() != 0 ? 4 : 5;
      default:
        break;
    }
  }
  return Typed(value);
}

// The value as its typed form lays it out, on one line.
std::size_t LevelItemWriter::Typed(const Variant& value) {
  typed_.Clear();
  LayOutTypedValue(typed_, value);
  const std::string_view text = typed_.OneLine();
  *out_ << text;
  return text.size();
}

// A text that is UTF-8 as a string, one that is not by its typed form.
std::size_t LevelItemWriter::Text(const std::string& text) {
  return host::IsProperUtf8(text) ? Quoted(text) : Typed(Variant(text));
}

// A text known to be UTF-8, as a JSON string.
std::size_t LevelItemWriter::Quoted(std::string_view text) {
  const std::size_t at = out_->size();
  AppendJsonString(text, *out_);
  return Since(at);
}

std::size_t LevelItemWriter::Doubles(std::span<const double> values) {
  const std::size_t at = out_->size();
  *out_ << '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) *out_ << ", ";
    Double(values[i]);
  }
  *out_ << ']';
  return Since(at);
}

std::size_t LevelItemWriter::Integers(std::span<const std::int32_t> values) {
  const std::size_t at = out_->size();
  *out_ << '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) *out_ << ", ";
    Integer(values[i]);
  }
  *out_ << ']';
  return Since(at);
}

std::size_t LevelItemWriter::Integer(std::int64_t value) {
  // Room enough for any value: the longest, -9223372036854775808, has 20 characters, so to_chars
  // cannot run out.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  *out_ << std::string_view(digits, static_cast<std::size_t>(end - digits));
  return static_cast<std::size_t>(end - digits);
}

// A finite number; NaN and infinity are written as texts by the general
// layout.
std::size_t LevelItemWriter::Double(double value) {
  if (!std::isfinite(value)) {
    // Nothing is written and the 0 is no true width, which does not matter: with `plain_` false,
    // WriteItem drops the item's text and its widths alike.
    plain_ = false;
    return 0;
  }
  const std::string_view text = doubles_.Of(value);
  *out_ << text;
  return text.size();
}
}  // namespace standin
