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
#include <cstring>
#include <iosfwd>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The width of the files' lines: a value that fits in it stays on one line.
inline constexpr std::size_t kJsonLineWidth = 100;

// Collects text and hands it to a stream in large pieces (or keeps it all
// when there is no stream). It hands text on only when asked (FlushIfFull,
// Flush), so that a writer can take back what it wrote since then.
class JsonSink {
 public:
  JsonSink() = default;
  explicit JsonSink(std::ostream& out) : out_(&out) {}
  ~JsonSink() { Flush(); }
  JsonSink(const JsonSink&) = delete;
  JsonSink& operator=(const JsonSink&) = delete;

  JsonSink& operator<<(std::string_view text) {
    if (text.size() > capacity_ - size_) Grow(text.size());
    std::memcpy(text_.get() + size_, text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  JsonSink& operator<<(char c) {
    if (size_ == capacity_) Grow(1);
    text_[size_++] = c;
    return *this;
  }
  // ",\n" or "\n" and the indent of the next line.
  void BreakLine(bool comma, std::size_t indent);
  void Indent(std::size_t spaces) {
    if (spaces > capacity_ - size_) Grow(spaces);
    std::memset(text_.get() + size_, ' ', spaces);
    size_ += spaces;
  }
  // What has been written and not yet handed on, and the taking back of
  // all written after the first `size` bytes of it.
  std::size_t size() const { return size_; }
  std::string_view Since(std::size_t at) const { return Part(at, size_); }
  std::string_view Part(std::size_t from, std::size_t to) const {
    return std::string_view(text_.get() + from, to - from);
  }
  void TakeBack(std::size_t size) { size_ = std::min(size, size_); }
  // Hands the text to the stream once there is enough of it for a large
  // write; Flush hands it all.
  void FlushIfFull() {
    if (size_ >= kFlushSize) Flush();
  }
  void Flush();
  // Without a stream: everything written.
  std::string Take();

 private:
  // 256 KiB: few enough calls to cost nothing, and small enough that the
  // kernel fills a new file's page cache with small pages. It takes them
  // in pieces of the write's size; larger pieces let it take large pages,
  // which on a virtual machine that sets up its memory lazily cost it that
  // setting up: 1.1-1.5 s of system time for a 1 GB result written in
  // pieces of 1 MiB, 0.3 s in pieces of 256 KiB.
  static constexpr std::size_t kFlushSize = 1 << 18;
  void Grow(std::size_t more);

  std::ostream* out_ = nullptr;
  std::unique_ptr<char[]> text_;
  std::size_t size_ = 0, capacity_ = 0;
};

// The digits of finite doubles exactly as nlohmann writes them, kept for
// the values written lately by their bits: a file repeats its numbers (an
// output that comes back as the next call's input, coordinates shared by
// neighbours).
class DoubleTexts {
 public:
  std::string_view Of(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Known& known = known_[(bits * 0x9E3779B97F4A7C15u) >> (64 - kBits)];
    if (known.size == 0 || known.bits != bits) Make(known, bits, value);
    return std::string_view(known.text, known.size);
  }

 private:
  struct Known {
    std::uint64_t bits = 0;
    std::uint8_t size = 0;  // 0: none yet
    char text[31];
  };
  static constexpr int kBits = 10;
  static void Make(Known& known, std::uint64_t bits, double value);

  std::vector<Known> known_ = std::vector<Known>(1u << kBits);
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
  std::string OneLineText() const { return std::string(OneLine()); }
  std::string_view OneLine() const {
    return nodes_.empty() ? std::string_view() : TextOf(nodes_[0].start, nodes_[0].end);
  }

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
    return text_.Part(from, to);
  }

  JsonSink text_;  // without a stream: the one-line text of everything laid out
  DoubleTexts double_texts_;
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

// Writes a list of `count` values that fits on its line, laid out whole,
// and gives true; gives false, having written nothing, for one that does
// not fit. Each value is laid out by `add(layout, i)`. The list starts at
// `column` of a line indented by `indent`.
template <class Add>
bool WriteListOnOneLine(JsonSink& out, std::size_t count, std::size_t indent, std::size_t column,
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
  if (!fits || layout.width() > room) return false;
  layout.Print(indent, column, out);
  return true;
}

// Writes a list of `count` values, too long to be laid out whole unless it
// fits on its line: each item is written by `write(i)` on its own, at a
// line indented by `indent` + 2. The list starts at `column` of a line
// indented by `indent`; it stays on that line only when all of it fits
// there (each value laid out by `add(layout, i)`), as JsonText writes it.
template <class Add, class Write>
void WriteList(JsonSink& out, std::size_t count, std::size_t indent, std::size_t column,
               JsonLayout& layout, Add add, Write write) {
  if (WriteListOnOneLine(out, count, indent, column, layout, add)) return;
  out << "[\n";
  for (std::size_t i = 0; i < count; ++i) {
    out.Indent(indent + 2);
    write(i);
    out << (i + 1 < count ? ",\n" : "\n");
    out.FlushIfFull();
  }
  out.Indent(indent);
  out << ']';
}

// Appends `text` as a JSON string as the files write it: UTF-8 kept, text
// that is not valid UTF-8 with U+FFFD in its place.
void AppendJsonString(std::string_view text, std::string& out);
void AppendJsonString(std::string_view text, JsonSink& out);

}  // namespace standin
