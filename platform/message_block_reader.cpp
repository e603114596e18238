#include "platform/message_block_reader.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/message_block_grammar.h"

namespace platform {

namespace {

using namespace message_block;

// Reads an escaped caption up to its closing quote; `at` is left just past
// it. False when the quote is missing or an escape is unknown.
bool UnescapeCaption(std::string_view line, std::size_t& at, std::string& caption) {
  for (; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '"') {
      ++at;
      return true;
    }
    if (c != '\\') {
      caption += c;
      continue;
    }
    if (++at == line.size()) return false;
    switch (line[at]) {
      case '"':
      case '\\':
        caption += line[at];
        break;
      case 'n':
        caption += '\n';
        break;
      case 'r':
        caption += '\r';
        break;
      default:
        return false;
    }
  }
  return false;
}

bool ReadLiteral(std::string_view line, std::size_t& at, std::string_view literal) {
  if (line.substr(at, literal.size()) != literal) return false;
  at += literal.size();
  return true;
}

template <class Number>
bool ReadNumber(std::string_view line, std::size_t& at, Number& number, int base) {
  const char* first = line.data() + at;
  const char* last = line.data() + line.size();
  const auto [end, error] = std::from_chars(first, last, number, base);
  if (error != std::errc() || end == first) return false;
  at += static_cast<std::size_t>(end - first);
  return true;
}

// Reads the terms of a type written by TypeText.
bool ParseTypeText(std::string_view text, std::uint32_t& type) {
  type = 0;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find(kTypeSeparator, start), text.size());
    const std::string_view term = text.substr(start, end - start);
    bool known = false;
    for (const TypeName& name : kTypeNames) {
      if (term == name.name) {
        type |= name.value;
        known = true;
      }
    }
    if (!known) {
      std::size_t at = 0;
      std::uint32_t bits = 0;
      if (!ReadLiteral(term, at, "0x") || !ReadNumber(term, at, bits, 16) || at != term.size())
        return false;
      type |= bits;
    }
    if (end == text.size()) return true;
    start = end + kTypeSeparator.size();
  }
}

// Parses a header line into the caption, the type and the count of lines.
bool ParseHeader(std::string_view line, ShownMessage& message, std::size_t& lines) {
  std::size_t at = 0;
  if (!ReadLiteral(line, at, kHeaderStart) || !UnescapeCaption(line, at, message.caption) ||
      !ReadLiteral(line, at, " type=")) {
    return false;
  }
  const std::size_t type_end = line.find(" lines=", at);
  if (type_end == std::string_view::npos ||
      !ParseTypeText(line.substr(at, type_end - at), message.type)) {
    return false;
  }
  at = type_end;
  return ReadLiteral(line, at, " lines=") && ReadNumber(line, at, lines, 10) &&
         ReadLiteral(line, at, kHeaderEnd) && at == line.size();
}

}  // namespace

std::vector<ShownMessage> ParseMessageBlocks(std::string_view captured, std::string* rest) {
  // The captured text as lines, each with its line break if it had one.
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < captured.size();) {
    const std::size_t end = captured.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? captured.size() : end + 1;
    lines.push_back(captured.substr(start, next - start));
    start = next;
  }
  auto content = [](std::string_view line) {
    return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
  };

  std::vector<ShownMessage> messages;
  for (std::size_t i = 0; i < lines.size();) {
    ShownMessage message;
    std::size_t count = 0;
    // A block needs its header, `count` lines of text and its end line,
    // each ended by a line break; anything short of that stays text.
    const std::size_t remaining = lines.size() - i;
    const bool complete = ParseHeader(content(lines[i]), message, count) &&
                          lines[i].ends_with('\n') && count >= 1 && remaining >= 2 &&
                          count <= remaining - 2;
    if (complete) {
      const std::size_t end_line = i + 1 + count;
      bool ends = content(lines[end_line]) == kEndLine && lines[end_line].ends_with('\n');
      for (std::size_t k = i + 1; ends && k < end_line; ++k) ends = lines[k].ends_with('\n');
      if (ends) {
        for (std::size_t k = i + 1; k < end_line; ++k) {
          if (k > i + 1) message.text += '\n';
          message.text += content(lines[k]);
        }
        messages.push_back(std::move(message));
        i = end_line + 1;
        continue;
      }
    }
    if (rest != nullptr) rest->append(lines[i]);
    ++i;
  }
  return messages;
}

}  // namespace platform
