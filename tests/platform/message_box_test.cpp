/*
 * Checks the text block that stands for a message box: FormatMessageBlock writes it, and
 * ParseMessageBlocks finds it again in captured output and hands back whatever else was there. The
 * two must be exact inverses, and anything short of a complete, well-formed block has to remain
 * plain text. The last tests redirect standard error to see where ShowMessageBox writes, with and
 * without a sink.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/message_block_reader.h"

namespace platform {
namespace {

// Later tests pick messages by index, so the order matters. The texts stress the line count with
// empty text and with breaks at either end; the last one, at index 6, contains the closing line
// itself and has quotes, a backslash and a line break in its caption.
const ShownMessage kMessages[] = {
    {"Twinfold", 0x30, "TWINFOLD HAS FINISHED."},
    {"Application Error", 0x2010,
     "Exception EOleError in module Twinfold at 00001234.\nMethod 'Version' not supported."},
    {"Twinfold", 0x30, ""},
    {"Twinfold", 0x30, "ends with a line break\n"},
    {"Twinfold", 0x30, "\n\nblank lines around\n\n"},
    {"Twinfold", 0x30, "windows line\r\nbreaks\r\n"},
    {"say \"hi\" \\ there\nnow", 0xFFFFFFFF, "==== end MessageBox ====\n==== not a header"},
};

// The count covers the lines of the text, here two for "A\nB", and the break after the last of
// them belongs to the block, not to the text.
TEST(MessageBlock, HasTheAgreedLayout) {
  EXPECT_EQ(FormatMessageBlock({"Twinfold", 0x30, "A\nB"}),
            "==== MessageBox caption=\"Twinfold\" type=MB_OK | MB_ICONWARNING lines=2 ====\n"
            "A\nB\n"
            "==== end MessageBox ====\n");
}

// The type is named by groups of bits, not bit by bit. 0x2010 splits into 0x2000, 0x10 and a zero
// button value, and that zero is what MB_OK names; 0x31 has button value 1 and so shows no MB_OK.
// 0x3000 stays a number although 0x1000 and 0x2000 each have a name.
TEST(MessageBlock, NamesTheTypeWithItsWindowsNames) {
  const struct {
    std::uint32_t type;
    const char* text;
  } cases[] = {
      {0x30, "MB_OK | MB_ICONWARNING"},
      {0x2010, "MB_OK | MB_ICONERROR | MB_TASKMODAL"},
      {0x0, "MB_OK"},
      {0x1040, "MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL"},
      // Bits without a name keep their value, in one hexadecimal term.
      {0x31, "MB_ICONWARNING | 0x1"},
      {0x80030, "MB_OK | MB_ICONWARNING | 0x80000"},
      {0x3000, "MB_OK | 0x3000"},
      {0xFFFFFFFF, "0xFFFFFFFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string block = FormatMessageBlock({"T", c.type, "A"});
    EXPECT_EQ(block.substr(0, block.find('\n')),
              std::string("==== MessageBox caption=\"T\" type=") + c.text + " lines=1 ====");
    const std::vector<ShownMessage> parsed = ParseMessageBlocks(block, nullptr);
    // Guards the access to the first element below.
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].type, c.type);
  }
}

TEST(MessageBlock, EveryMessageComesBackAsItWasShown) {
  // The message at index 6 comes back whole only if the reader goes by the line count and does not
  // stop at the first closing line.
  for (const ShownMessage& message : kMessages) {
    SCOPED_TRACE(message.text);
    std::string rest;
    const std::vector<ShownMessage> parsed = ParseMessageBlocks(FormatMessageBlock(message), &rest);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0], message);
    EXPECT_EQ(rest, "");
  }
}

TEST(MessageBlock, OtherTextIsKeptInOrderBesideTheBlocks) {
  const std::string captured = "before\n" + FormatMessageBlock(kMessages[0]) + "between\n\n" +
                               FormatMessageBlock(kMessages[1]) + FormatMessageBlock(kMessages[6]) +
                               "after, no line break";
  // Starts non-empty to show that the parser appends to the caller's string and does not clear it.
  std::string rest = "kept:";
  const std::vector<ShownMessage> parsed = ParseMessageBlocks(captured, &rest);
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0], kMessages[0]);
  EXPECT_EQ(parsed[1], kMessages[1]);
  EXPECT_EQ(parsed[2], kMessages[6]);
  EXPECT_EQ(rest, "kept:before\nbetween\n\nafter, no line break");
  // A null pointer discards the other text without changing which blocks are found.
  EXPECT_EQ(ParseMessageBlocks(captured, nullptr).size(), 3u);
}

TEST(MessageBlock, ATruncatedBlockStaysText) {
  for (const ShownMessage& message : kMessages) {
    const std::string block = FormatMessageBlock(message);
    // Covers each proper prefix, from the empty string to the block lacking just its final line
    // break. Even that last one is no block yet.
    for (std::size_t length = 0; length < block.size(); ++length) {
      SCOPED_TRACE(length);
      const std::string cut = block.substr(0, length);
      std::string rest;
      EXPECT_TRUE(ParseMessageBlocks(cut, &rest).empty());
      EXPECT_EQ(rest, cut);
    }
  }
}

// A bad header or ending must leave the whole input as it was, byte for byte. With lines=2 and a
// single line of text, the closing line is counted as text and no closing line follows;
// 0x100000000 is one more than 32 bits can hold.
TEST(MessageBlock, MalformedHeadersStayText) {
  const char* captured[] = {
      "==== MessageBox caption=\"T\" type=0x00000030 lines=0 ====\n==== end MessageBox ====\n",
      "==== MessageBox caption=\"T\" type=0x00000030 lines=2 ====\nA\n==== end MessageBox ====\n",
      "==== MessageBox caption=\"T\" type=0x00000030 lines=x ====\nA\n==== end MessageBox ====\n",
      "==== MessageBox caption=\"T\" type=0x00000030 lines=99999999999999999999999 ====\nA\n"
      "==== end MessageBox ====\n",
      "==== MessageBox caption=\"T\" type=0x00000030 lines=1 ==== \nA\n==== end MessageBox ====\n",
      "==== MessageBox caption=\"T type=0x00000030 lines=1 ====\nA\n==== end MessageBox ====\n",
      "==== MessageBox caption=\"T\\q\" type=0x00000030 lines=1 ====\nA\n==== end MessageBox "
      "====\n",
      "==== MessageBox caption=\"T\" type=0xZZ lines=1 ====\nA\n==== end MessageBox ====\n",
      "==== MessageBox caption=\"T\" type= lines=1 ====\nA\n==== end MessageBox ====\n",
      "==== MessageBox caption=\"T\" type=MB_OK | MB_BOGUS lines=1 ====\nA\n==== end MessageBox "
      "====\n",
      "==== MessageBox caption=\"T\" type=MB_OK |  MB_ICONWARNING lines=1 ====\nA\n"
      "==== end MessageBox ====\n",
      "==== MessageBox caption=\"T\" type=MB_OK | lines=1 ====\nA\n==== end MessageBox ====\n",
      "==== MessageBox caption=\"T\" type=0x100000000 lines=1 ====\nA\n==== end MessageBox ====\n",
      "==== MessageBox caption=\"T\" type=0x00000030 lines=1 ====\nA\n==== end MessageBox\n",
  };
  for (const char* text : captured) {
    SCOPED_TRACE(text);
    std::string rest;
    EXPECT_TRUE(ParseMessageBlocks(text, &rest).empty());
    EXPECT_EQ(rest, text);
  }
}

TEST(MessageBlock, AnyTextParsesWithoutLoss) {
  // Random mixtures of block pieces and noise: whatever is not a block is
  // kept, so the blocks' texts and the rest together account for all lines.
  const std::string pieces[] = {FormatMessageBlock(kMessages[0]),
                                FormatMessageBlock(kMessages[4]),
                                "==== MessageBox caption=\"",
                                "==== end MessageBox ====\n",
                                " lines=3 ====\n",
                                "noise\n",
                                "\n",
                                std::string("\0\xff\r", 3)};
  // The fixed seed repeats the same mixtures in each run. The standard prescribes this generator's
  // output, and taking remainders avoids the library's distributions, whose results may differ
  // between implementations.
  std::mt19937 random(7);
  for (int round = 0; round < 500; ++round) {
    std::string captured;
    // Between 0 and 11 pieces, so empty input can occur as well.
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) captured += pieces[random() % std::size(pieces)];
    std::string rest;
    const std::vector<ShownMessage> parsed = ParseMessageBlocks(captured, &rest);
    std::string rebuilt;
    for (const ShownMessage& message : parsed) rebuilt += FormatMessageBlock(message);
    // Only sizes can be compared, because the rest no longer tells where the blocks stood. The sum
    // also relies on a parsed message formatting to as many bytes as it was read from.
    EXPECT_EQ(rebuilt.size() + rest.size(), captured.size());
  }
}

// Standard error, redirected to a file for the life of the guard.
class CapturedStandardError {
 public:
  // The original descriptor is duplicated before dup2 replaces it, or there would be no way back.
  CapturedStandardError() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    // Sends output still buffered to the old target, so that it does not end up in the capture.
    std::fflush(stderr);
    // Redirecting the descriptor, not the stream, also catches writes that bypass stdio.
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~CapturedStandardError() {
    Restore();
    std::fclose(file_);
  }
  // Ends the capture as well as reading it: later output goes to the real standard error again. A
  // second call returns the same text, since restoring is then a no-op and reading starts over
  // from the beginning.
  std::string Text() {
    Restore();
    std::string text;
    // The redirected descriptor shares its position with the file, which therefore stands at the
    // end of what was written.
    std::rewind(file_);
    // An int keeps the byte 0xFF distinct from EOF.
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  void Restore() {
    // Both Text and the destructor come here, and the descriptor may be put back and closed just
    // once.
    if (saved_ < 0) return;
    // Must come before dup2, while the descriptor still leads to the file; otherwise buffered text
    // would miss the capture.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  // The duplicate of the original standard error, owned by the guard; -1 once it has been put
  // back.
  int saved_;
};

// POSIX shows its boxes on standard error; Windows' boxes are windows,
// read from the screen by tests/windows.
#ifndef _WIN32
TEST(ShowMessageBox, WritesTheBlockToStandardErrorAfterEarlierOutput) {
  CapturedStandardError captured;
  // Written through stdio first, to show that the block lands behind earlier output and does not
  // overtake it.
  std::fputs("earlier\n", stderr);
  ShowMessageBox("Twinfold", "CANNOT MIRROR IN EDGE MODE, TRY SECTOR MODE.", 0x30);
  const std::string text = captured.Text();
  EXPECT_EQ(text,
            "earlier\n" + FormatMessageBlock(
                              {"Twinfold", 0x30, "CANNOT MIRROR IN EDGE MODE, TRY SECTOR MODE."}));
}

TEST(ShowMessageBox, GoesToTheSinkWhileOneIsSet) {
  std::vector<ShownMessage> shown;
  // The sink refers to the local vector, so it has to be removed before the test ends. It copies
  // caption and text into strings because the views need not outlive the call.
  SetMessageBoxSink([&](std::string_view caption, std::string_view text, std::uint32_t type) {
    shown.push_back({std::string(caption), type, std::string(text)});
  });
  std::string text;
  {
    CapturedStandardError captured;
    ShowMessageBox("Twinfold", "TWINFOLD HAS FINISHED.", 0x30);
    // Null removes the sink, and the next box goes to standard error again. The capture must
    // therefore hold the second block and nothing of the first.
    SetMessageBoxSink(nullptr);
    ShowMessageBox("Twinfold", "after", 0x30);
    // Read inside the scope, as the guard closes its file on leaving it.
    text = captured.Text();
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (ShownMessage{"Twinfold", 0x30, "TWINFOLD HAS FINISHED."}));
  EXPECT_EQ(text, FormatMessageBlock({"Twinfold", 0x30, "after"}));
}
#endif  // _WIN32

}  // namespace
}  // namespace platform
