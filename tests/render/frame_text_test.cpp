/*
 * Checks which names count as a frame's and how a frame's text splits into a position and a tail.
 * The position is three numbers between the first parenthesis and the first colon; the tail runs
 * from that colon to the end, unchanged, so the two parts can be checked apart.
 */
#include "standin/runs/frame_text.h"

#include <gtest/gtest.h>

namespace {

using standin::render::IsFrameName;
using standin::render::ParseFrameText;

TEST(FrameNameTest, IsFrameInAnyCaseAndNothingElse) {
  for (const char* name : {"frame", "Frame", "FRAME", "fRaMe"}) EXPECT_TRUE(IsFrameName(name));
  for (const char* name : {"frames", "frame1", " frame", "frame ", "fram", ""})
    EXPECT_FALSE(IsFrameName(name)) << '"' << name << '"';
}

TEST(FrameTextTest, ReadsThePositionAndKeepsTheTail) {
  struct Case {
    const char* text;
    standin::Vec3 position;
    const char* tail;
  };
  // Text before the parenthesis is skipped, blanks around a number are allowed, and a comma serves
  // as decimal point: "1,5" reads as 1.5.
  for (const Case& c : {Case{"(2.5/-1/0.125:0/90/0)", {2.5, -1, 0.125}, ":0/90/0)"},
                        Case{"at(1/2/3:0)", {1, 2, 3}, ":0)"},
                        Case{"( 2.5 / -1/0.125:tail", {2.5, -1, 0.125}, ":tail"},
                        Case{"(1/2/3:4/5:6)", {1, 2, 3}, ":4/5:6)"},
                        Case{"(+1e2/.5/1,5:)", {100, 0.5, 1.5}, ":)"}}) {
    const auto frame = ParseFrameText(c.text);
    ASSERT_TRUE(frame) << c.text;
    EXPECT_EQ(frame->position, c.position) << c.text;
    EXPECT_EQ(frame->tail, c.tail) << c.text;
  }
}

TEST(FrameTextTest, RefusesTextsThatAreNoFrame) {
  // Among these are a missing parenthesis, two numbers instead of three, no colon, an empty
  // number, and infinity.
  for (const char* text : {"", "1/2/3:0", "(1/2:0)", "(1/2/3)", "(a/2/3:0)", "(1//3:0)",
                           "(1/2/inf:0)", "(1/2/3 4:0)"}) {
    EXPECT_FALSE(ParseFrameText(text)) << text;
  }
}

}  // namespace
