// The layout of the stand-in host's files, built for speed: a value is
// laid out as its one-line text, with the place of each of its parts in
// that text, so that a part that fits on its line is written with one copy
// and one that does not is broken into lines at its parts, each value
// visited once. A document far too long to hold is written part by part:
// each part is laid out, printed into a JsonSink and forgotten.
//
//   JsonLayout layout;
//   layout.BeginObject();
//   layout.Key("object"), layout.String("Level");
//   layout.End();
//   layout.Print(4, 4, sink);
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The width of the files' lines: a value that fits in it stays on one line.
inline constexpr std::size_t kJsonLineWidth = 100;

// Collects text and hands it to a stream in large pieces (or keeps it all
// when there is no stream).
class JsonSink {
 public:
  JsonSink() = default;
  explicit JsonSink(std::ostream& out) : out_(&out) {}
  ~JsonSink() { Flush(); }
  JsonSink(const JsonSink&) = delete;
  JsonSink& operator=(const JsonSink&) = delete;

  JsonSink& operator<<(std::string_view text) {
    text_.append(text);
    if (out_ && text_.size() >= kFlushSize) Flush();
    return *this;
  }
  JsonSink& operator<<(char c) {
    text_.push_back(c);
    return *this;
  }
  void Indent(std::size_t spaces) { text_.append(spaces, ' '); }
  void Flush();
  // Without a stream: everything written.
  std::string Take() { return std::move(text_); }

 private:
  static constexpr std::size_t kFlushSize = 1 << 20;
  std::ostream* out_ = nullptr;
  std::string text_;
};

class JsonLayout {
 public:
  void Clear();

  // Each value goes into the open array, or under the key just given in
  // the open object, or is the one value laid out.
  void String(std::string_view text);
  void Integer(std::int64_t value);
  void Unsigned(std::uint64_t value);
  // A finite number; "NaN", "Infinity" or "-Infinity" as text otherwise.
  void Double(double value);
  void Bool(bool value);
  void Null();
  void Json(const nlohmann::ordered_json& value);
  // A value already in its JSON text (a string with its quotes and
  // escapes), and a key likewise with the ": " after it (`"object": `):
  // written as they are, for texts that a writer escapes once and writes
  // many times.
  void Raw(std::string_view json_text) { AddScalar(json_text); }
  void RawKey(std::string_view json_key_and_colon);
  void BeginArray();
  void BeginObject();
  void Key(std::string_view key);
  void End();

  bool empty() const { return nodes_.empty(); }
  // The one-line width of the open container so far (or of the value laid
  // out, once it is complete).
  std::size_t width() const;
  // Writes the value laid out, which starts at `column` of a line indented
  // by `indent`: on one line where it fits, else one member per line.
  void Print(std::size_t indent, std::size_t column, JsonSink& out) const;
  // The value laid out, on one line.
  std::string OneLineText() const;

 private:
  enum class Kind : std::uint8_t { Scalar, Array, Object };
  // A value: its one-line text is text_[start, end), preceded by its key
  // and ": " from key_start on where it is a member of an object.
  struct Node {
    Kind kind = Kind::Scalar;
    std::uint32_t key_start = 0, start = 0, end = 0;
    std::uint32_t first = 0, next = 0;  // the first child, the next sibling (0: none)
  };
  struct Open {
    std::uint32_t node;
    std::uint32_t last = 0;  // the last child so far (0: none yet)
  };

  void Add(Kind kind);
  void AddScalar(std::string_view json_text);
  void PrintNode(const Node& node, std::size_t indent, std::size_t column, JsonSink& out) const;
  std::string_view TextOf(std::uint32_t from, std::uint32_t to) const {
    return std::string_view(text_).substr(from, to - from);
  }

  // The texts of doubles written lately, by their bits.
  struct DoubleText {
    std::uint64_t bits = 0;
    std::uint8_t size = 0;  // 0: none yet
    char text[31];
  };
  static constexpr int kDoubleTextBits = 10;

  std::string text_;
  std::vector<DoubleText> double_texts_ = std::vector<DoubleText>(1u << kDoubleTextBits);
  std::vector<Node> nodes_;
  std::vector<Open> open_;
  std::uint32_t key_start_ = 0;  // where the key just given starts
  bool keyed_ = false;           // a key has been given for the next value
};

// The value laid out, as a JSON value.
nlohmann::ordered_json JsonOf(const JsonLayout& layout);
// `value` as `lay_out` lays it out, as a JSON value.
template <class T>
nlohmann::ordered_json JsonOf(const T& value, void (*lay_out)(JsonLayout&, const T&)) {
  JsonLayout layout;
  lay_out(layout, value);
  return JsonOf(layout);
}

// Writes a list of `count` values too long to be laid out whole: each is
// laid out by `add(layout, i)` and printed on its own. The list starts at
// `column` of a line indented by `indent`; it stays on that line only when
// all of it fits there, as JsonText writes it.
template <class Add>
void WriteList(JsonSink& out, std::size_t count, std::size_t indent, std::size_t column,
               JsonLayout& layout, Add add) {
  const std::size_t room = kJsonLineWidth - std::min(column, kJsonLineWidth);
  // Laid out until it does not fit: a long list is known not to at once.
  layout.Clear();
  layout.BeginArray();
  bool fits = true;
  for (std::size_t i = 0; i < count && fits; ++i) {
    add(layout, i);
    fits = layout.width() <= room;
  }
  layout.End();
  if (fits && layout.width() <= room) {
    layout.Print(indent, column, out);
    return;
  }
  out << "[\n";
  for (std::size_t i = 0; i < count; ++i) {
    layout.Clear();
    add(layout, i);
    out.Indent(indent + 2);
    layout.Print(indent + 2, indent + 2, out);
    out << (i + 1 < count ? ",\n" : "\n");
  }
  out.Indent(indent);
  out << ']';
}

// Appends `text` as a JSON string as the files write it: UTF-8 kept, text
// that is not valid UTF-8 with U+FFFD in its place.
void AppendJsonString(std::string_view text, std::string& out);

}  // namespace standin
