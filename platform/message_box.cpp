/*
 * Turns a message box into a text block that ParseMessageBlocks can read back, and holds the one
 * process-wide sink that can take boxes instead. ShowMessageBox offers a box to the sink first and
 * formats a block only when none is set. No lock guards the sink, so set it while no other thread
 * shows a box.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <string>
#include <utility>

#include "platform/message_block_grammar.h"

namespace platform {

namespace {

using namespace message_block;

// Built on first use, so it is ready even during static initialisation.
MessageBoxSink& Sink() {
  static MessageBoxSink sink;
  return sink;
}

// The caption between double quotes: quotes, backslashes and line breaks
// escaped, so that the header stays one line.
std::string EscapeCaption(std::string_view caption) {
  std::string out;
  for (char c : caption) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// "MB_OK | MB_ICONWARNING" for 0x30; "0xFFFFFFFF" for bits with no name.
std::string TypeText(std::uint32_t type) {
  std::string text;
  std::uint32_t left = type;
  auto add = [&text](std::string_view term) {
    if (!text.empty()) text.append(kTypeSeparator);
    text.append(term);
  };
  for (const TypeName& name : kTypeNames) {
    if ((type & name.field) == name.value) {
      add(name.name);
      // Clears the field, leaving only unnamed bits: 0x31 gives "MB_ICONWARNING | 0x1".
      left &= ~name.field;
    }
  }
  if (left != 0 || text.empty()) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(left));
    add(hex);
  }
  return text;
}

}  // namespace

void SetMessageBoxSink(MessageBoxSink sink) { Sink() = std::move(sink); }

bool ShowInMessageBoxSink(std::string_view caption, std::string_view text, std::uint32_t type) {
  const MessageBoxSink& sink = Sink();
  if (!sink) return false;
  sink(caption, text, type);
  return true;
}

std::string FormatMessageBlock(const ShownMessage& message) {
  std::size_t lines = 1;
  // Line breaks plus one: empty text counts 1, "a\n" counts 2. The reader relies on this count, so
  // text containing the end line still reads back whole.
  for (char c : message.text) lines += c == '\n';
  std::string block;
  block.reserve(message.text.size() + 128);
  block.append(kHeaderStart).append(EscapeCaption(message.caption)).append("\"");
  block.append(" type=").append(TypeText(message.type));
  block.append(" lines=").append(std::to_string(lines)).append(kHeaderEnd).append("\n");
  block.append(message.text).append("\n");
  block.append(kEndLine).append("\n");
  return block;
}

}  // namespace platform
