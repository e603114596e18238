/*
 * Builds the one-line JSON text of a value while noting where its parts start and end, then prints
 * it as that line or broken into lines at those parts. Values come in document order: Add notes a
 * node and links it to its parent, the caller appends the text, and the node's end is set once
 * that text is complete. A member needs its key first, and a container its End before printing.
 * Nodes are linked by index and offset, so the buffers may move as they grow.
 */
#include "standin/files/json_layout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>

namespace standin {
namespace {

// The bytes that a JSON string holds as they are: printable ASCII but the
// quote and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

bool PlainText(std::string_view text) {
  for (unsigned char c : text)
    if (!kPlain[c]) return false;
  return true;
}

// Escapes and the mending of bad UTF-8 as nlohmann writes them.
std::string EscapedString(std::string_view text) {
  return nlohmann::ordered_json(std::string(text))
      .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

// As one piece of text where the indent is not too deep.
void JsonSink::BreakLine(bool comma, std::size_t indent) {
  // One copy out of these 514 bytes makes a break: at indent 4, the first 6 bytes with the comma,
  // or 5 bytes from the newline on without it.
  static const std::string breaks = ",\n" + std::string(512, ' ');
  const std::string_view all(breaks);
  if (indent + 2 > all.size()) {
    *this << (comma ? ",\n" : "\n");
    return Indent(indent);
  }
  *this << (comma ? all.substr(0, indent + 2) : all.substr(1, indent + 1));
}

void JsonSink::Flush() {
  if (!out_ || size_ == 0) return;
  out_->write(text_.get(), static_cast<std::streamsize>(size_));
  size_ = 0;
}

std::string JsonSink::Take() {
  std::string text(text_.get(), size_);
  size_ = 0;
  return text;
}

// Room for `more` bytes: twice as much as before, and for a sink with a
// stream room for a full piece and a part written above it from the start.
void JsonSink::Grow(std::size_t more) {
  const std::size_t least = out_ ? 2 * kFlushSize : 256;
  // Doubling keeps repeated small writes cheap, and the sum covers one long text. Without a
  // stream, at capacity 256 with 250 bytes used and 600 to come, the result is max(512, 850, 256)
  // = 850.
  const std::size_t capacity = std::max({2 * capacity_, size_ + more, least});
  auto text = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ != 0) std::memcpy(text.get(), text_.get(), size_);
  text_ = std::move(text);
  capacity_ = capacity;
}

void AppendJsonString(std::string_view text, std::string& out) {
  if (PlainText(text)) {
    const std::size_t at = out.size();
    out.resize(at + text.size() + 2);
    out[at] = '"';
    text.copy(out.data() + at + 1, text.size());
    out.back() = '"';
    return;
  }
  out += EscapedString(text);
}

void AppendJsonString(std::string_view text, JsonSink& out) {
  if (PlainText(text)) {
    out << '"' << text << '"';
    return;
  }
  out << EscapedString(text);
}

void JsonLayout::Clear() {
  // The buffers keep their room for the next value, and the cached digits stay valid because they
  // depend on a number's bits alone. key_start_ can stay too: it is read only while keyed_ is set.
  text_.TakeBack(0);
  nodes_.clear();
  open_.clear();
  keyed_ = false;
}

// A value starts: the separator from its sibling before it (written by Key
// in an object), and its place among its parent's children.
void JsonLayout::Add(Kind kind) {
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  Node node;
  node.kind = kind;
  if (!open_.empty() && !keyed_ && open_.back().last != 0) text_ << ", ";
  // Taken after the separator, so that the node's own text excludes the comma before it.
  node.start = static_cast<std::uint32_t>(text_.size());
  // An array element has no key, and equal offsets make its key width 0 in PrintNode.
  node.key_start = keyed_ ? key_start_ : node.start;
  keyed_ = false;
  nodes_.push_back(node);
  if (!open_.empty()) {
    // For [7, 8] the array is node 0: 7 becomes its first child (node 1), 8 becomes the next of
    // node 1 (node 2), and last ends at 2.
    Open& parent = open_.back();
    // The first node is the root, so 0 can stand for "none".
    if (parent.last == 0)
      nodes_[parent.node].first = index;
    else
      nodes_[parent.last].next = index;
    parent.last = index;
  }
}

void JsonLayout::AddScalar(std::string_view json_text) {
  Add(Kind::Scalar);
  text_ << json_text;
  nodes_.back().end = static_cast<std::uint32_t>(text_.size());
}

void JsonLayout::String(std::string_view text) {
  Add(Kind::Scalar);
  AppendJsonString(text, text_);
  nodes_.back().end = static_cast<std::uint32_t>(text_.size());
}

void JsonLayout::Integer(std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  AddScalar(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void JsonLayout::Unsigned(std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  AddScalar(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void JsonLayout::Double(double value) {
  // JSON has no literal for these, so they go out as quoted text, which JsonAt::Double reads back.
  if (std::isnan(value)) return AddScalar("\"NaN\"");
  if (std::isinf(value)) return AddScalar(value > 0 ? "\"Infinity\"" : "\"-Infinity\"");
  // The view points into the table, where a later number may take over the slot; AddScalar copies
  // it at once.
  AddScalar(double_texts_.Of(value));
}

void DoubleTexts::Make(Known& known, std::uint64_t bits, double value) {
  // Writes no terminator, hence the stored size. The value must be finite, which Double has
  // checked before.
  const char* end = nlohmann::detail::to_chars(known.text, known.text + sizeof known.text, value);
  known.bits = bits;
  known.size = static_cast<std::uint8_t>(end - known.text);
}

void JsonLayout::Bool(bool value) { AddScalar(value ? "true" : "false"); }
void JsonLayout::Null() { AddScalar("null"); }

void JsonLayout::Json(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::object:
      BeginObject();
      for (auto it = value.begin(); it != value.end(); ++it) {
        Key(it.key());
        Json(*it);
      }
      return End();
    case nlohmann::ordered_json::value_t::array:
      BeginArray();
      for (const auto& item : value) Json(item);
      return End();
    case nlohmann::ordered_json::value_t::string:
      return String(value.get_ref<const std::string&>());
    case nlohmann::ordered_json::value_t::number_integer:
      return Integer(value.get<std::int64_t>());
    case nlohmann::ordered_json::value_t::number_unsigned:
      return Unsigned(value.get<std::uint64_t>());
    default:
      return AddScalar(
          value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
}

void JsonLayout::BeginArray() {
  Add(Kind::Array);
  text_ << '[';
  open_.push_back({static_cast<std::uint32_t>(nodes_.size() - 1)});
}

void JsonLayout::BeginObject() {
  Add(Kind::Object);
  text_ << '{';
  open_.push_back({static_cast<std::uint32_t>(nodes_.size() - 1)});
}

void JsonLayout::Key(std::string_view key) {
  // The comma goes before key_start_, so it is no part of the member's text, and keyed_ then keeps
  // Add from writing a second one. An object must be open.
  if (open_.back().last != 0) text_ << ", ";
  key_start_ = static_cast<std::uint32_t>(text_.size());
  AppendJsonString(key, text_);
  text_ << ": ";
  keyed_ = true;
}

void JsonLayout::RawKey(std::string_view json_key) {
  if (open_.back().last != 0) text_ << ", ";
  key_start_ = static_cast<std::uint32_t>(text_.size());
  text_ << json_key;
  keyed_ = true;
}

void JsonLayout::End() {
  Node& node = nodes_[open_.back().node];
  open_.pop_back();
  text_ << (node.kind == Kind::Array ? ']' : '}');
  node.end = static_cast<std::uint32_t>(text_.size());
}

// With "[1, 2" laid out so far, the text is 5 bytes and the one open container adds its closing
// bracket: 6. WriteListOnOneLine uses this to stop early.
std::size_t JsonLayout::width() const {
  if (nodes_.empty()) return 0;
  // The containers still open, each closed where it stands.
  return text_.size() - nodes_[0].start + open_.size();
}

void JsonLayout::PrintNode(const Node& node, std::size_t indent, std::size_t column,
                           JsonSink& out) const {
  // The min keeps the unsigned difference from wrapping: column 90 leaves room for 10 bytes,
  // column 120 for none, so a container there is broken.
  if (node.kind == Kind::Scalar ||
      node.end - node.start <= kJsonLineWidth - std::min(column, kJsonLineWidth)) {
    out << TextOf(node.start, node.end);
    return;
  }
  const bool array = node.kind == Kind::Array;
  out << (array ? '[' : '{');
  for (std::uint32_t c = node.first; c != 0; c = nodes_[c].next) {
    const Node& child = nodes_[c];
    out.BreakLine(c != node.first, indent + 2);
    // At indent 4, a member with 5 bytes of key and colon has its value at column 4 + 2 + 5 = 11,
    // which leaves 89 bytes.
    const std::size_t child_column = indent + 2 + (child.start - child.key_start);
    if (child.kind == Kind::Scalar ||
        child.end - child.start <= kJsonLineWidth - std::min(child_column, kJsonLineWidth)) {
      // The key and the value that fits after it, as they stand in the text.
      out << TextOf(child.key_start, child.end);
    } else {
      // The key is already out when the child prints, so the child gets the column after it, but
      // the line's indent for its closing bracket.
      out << TextOf(child.key_start, child.start);
      PrintNode(child, indent + 2, child_column, out);
    }
  }
  out.BreakLine(false, indent);
  out << (array ? ']' : '}');
}

void JsonLayout::Print(std::size_t indent, std::size_t column, JsonSink& out) const {
  if (!nodes_.empty()) PrintNode(nodes_[0], indent, column, out);
}

// Parses the text again, so the layout must hold one finished value: nlohmann raises an error on
// empty text.
nlohmann::ordered_json JsonOf(const JsonLayout& layout) {
  return nlohmann::ordered_json::parse(layout.OneLineText());
}

}  // namespace standin
