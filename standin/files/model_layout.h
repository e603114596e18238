// The model as the files write it, laid out straight from it for writing
// (scenario_json.h gives the same as JSON values).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "standin/files/json_layout.h"
#include "standin/model/model.h"

namespace standin {

// The names of the seven kinds of the multi-selection, in MapModeCode order.
inline constexpr std::array<const char*, kSelectionKinds> kSelectionNames = {
    "sectors", "surfaces", "vertices", "things", "edges", "lights", "frames"};

void LayOutSector(JsonLayout& layout, const Sector& sector);
void LayOutThing(JsonLayout& layout, const Thing& thing);
void LayOutLight(JsonLayout& layout, const Light& light);
void LayOutLevel(JsonLayout& layout, const Level& level);
void LayOutHost(JsonLayout& layout, const EditorState& state);

// The sectors, things and lights of a level written straight into a sink
// in the layout that JsonLayout gives them, without laying them out first:
// the item broken into one member per line, each list of points, vertex
// references or values on one line where it fits there and one item per
// line where it does not. Once written, the item is checked against that
// layout; one that takes another (a member too wide for its line, a
// surface short enough for one line) or holds a NaN or an infinity in a
// list of numbers is taken back and goes through the general layout.
// Values with a type of their own, and texts that are no UTF-8, are laid
// out on their own by their typed form. One writer serves both levels of a
// result, before and after.
class LevelItemWriter {
 public:
  // `item` as an item of its level's list, at a line indented by `indent`.
  void Write(const Sector& item, std::size_t indent, JsonSink& out);
  void Write(const Thing& item, std::size_t indent, JsonSink& out);
  void Write(const Light& item, std::size_t indent, JsonSink& out);

 private:
  // A list or an object being written: one member per line (its opening
  // at a line indented by `indent`) or all on one line, and the width it
  // takes on one line.
  struct Lines {
    std::size_t indent = 0;
    bool one_line = false;
    std::size_t width = 2;  // its brackets
    bool first = true;
  };

  template <class Model, class Members>
  void WriteItem(const Model& item, std::size_t indent, JsonSink& out, Members members);
  Lines Open(char bracket, std::size_t indent, bool one_line);
  std::size_t Next(Lines& lines, std::string_view key);
  void Close(Lines& lines, char bracket);
  // A member's value, written on one line by `write`, which gives its
  // width; checked to fit after its key.
  template <class Writer>
  void Member(Lines& lines, std::string_view key, Writer write);
  template <class Model>
  void Properties(Lines& lines, const Model& model);
  template <class Item, class ItemWriter>
  std::size_t LeafList(const std::vector<Item>& items, std::size_t indent, std::size_t column,
                       ItemWriter write_item);
  std::size_t Surfaces(const std::vector<Surface>& surfaces, std::size_t indent,
                       std::size_t column);
  std::size_t Broken(const Surface& surface, std::size_t indent);
  std::size_t Vertex(const SurfaceVertex& vertex);
  std::size_t Value(const Variant& value);
  std::size_t Typed(const Variant& value);
  std::size_t Text(const std::string& text);
  std::size_t Quoted(std::string_view text);
  std::size_t Doubles(std::span<const double> values);
  std::size_t Integers(std::span<const std::int32_t> values);
  std::size_t Integer(std::int64_t value);
  std::size_t Double(double value);
  std::size_t Since(std::size_t at) const { return out_->size() - at; }

  JsonSink* out_ = nullptr;
  bool plain_ = true;  // the item written so far takes the layout written
  DoubleTexts doubles_;
  JsonLayout layout_, typed_;
};

}  // namespace standin
