// The values of a mirrored thing: which are frame values, how their texts
// are rewritten, and that every other value passes unchanged.
#include <cmath>
#include <string>
#include <vector>

#include "platform/number_text.h"
#include "tests/support/levels.h"
#include "tests/support/plugin_fixture.h"

namespace plugin_test {
namespace {

// The plane x = 0 of the fixture negates x and keeps y and z.
class FrameValuesTest : public StandinTest {
 protected:
  // Mirrors a thing that carries `values`; returns the copy's values.
  Values MirrorWith(const Values& values) {
    Start(ThingScenario({MakeThing({4, 1, 0}, {0, 90, 0}, values)}));
    Connect(kThingPlane);
    MirrorThing(0);
    EXPECT_EQ(level().things.size(), 2u);
    return level().things.back().values;
  }
};

TEST_F(FrameValuesTest, FoldsOnlyTheLettersAToZInTheName) {
  struct Case {
    std::string name;
    bool frame;
  };
  const std::vector<Case> cases = {
      {"Frame", true},   {"FRAME", true},   {"frame", true},   {"fRaMe", true},
      {"frames", false}, {"frame1", false}, {" frame", false}, {"frame ", false},
      {"fram", false},   {"", false},       {"FRAMES", false}, {"fr ame", false},
  };
  Values values, want;
  for (const Case& c : cases) {
    values.push_back({c.name, "(1/2/3:0)"});
    want.push_back({c.name, c.frame ? "(-1/2/3:0)" : "(1/2/3:0)"});
  }
  EXPECT_EQ(MirrorWith(values), want);
}

TEST_F(FrameValuesTest, RewritesTheFrameText) {
  struct Case {
    std::string text;
    std::string rewritten;
    char separator = '.';
  };
  const std::string tail = std::string(1, ':').append(400, 't').append("(1/2/3:4)");
  const std::vector<Case> cases = {
      {"(2.5/-1/0.125:0/90/0)", "(-2.5/-1/0.125:0/90/0)"},
      {"( 2.5 / -1/0.125:tail)", "(-2.5/-1/0.125:tail)"},
      {"at(1/2/3:0)", "(-1/2/3:0)"},
      {"(1/2/3:4/5:6)", "(-1/2/3:4/5:6)"},
      {"(1/2/3:)", "(-1/2/3:)"},
      // Every number in the general form with 15 significant digits.
      {"(-0.1/0.30000000000000004/0.1e1:)", "(0.1/0.3/1:)"},
      {"(-0.0001/0.000099/1E15:)", "(0.0001/9.9E-5/1E15:)"},
      {"(-999999999999999/1.5E-7/-1.5e-7:)", "(999999999999999/1.5E-7/-1.5E-7:)"},
      {"(0.333333333333333333/0.66666666666666666/123456789.123456789:)",
       "(-0.333333333333333/0.666666666666667/123456789.123457:)"},
      {"(1e300/-1e-300/+000250:)", "(-1E300/-1E-300/250:)"},
      // A reflected zero and a negative zero are both written 0.
      {"(0/-0/0:z)", "(0/0/0:z)"},
      // Lead-in, fields and tail longer than 255 characters.
      {std::string(300, 'x') + "(" + std::string(300, ' ') + "7/8/9" + tail, "(-7/8/9" + tail},
      // The user's separator, both ways.
      {"(1,5/2,25/-,5:t)", "(-1,5/2,25/-0,5:t)", ','},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text: " + c.text.substr(0, 80));
    platform::SetDecimalSeparator(c.separator);
    EXPECT_EQ(MirrorWith({{"Frame", c.text}}), (Values{{"Frame", c.rewritten}}));
  }
}

TEST_F(FrameValuesTest, NegativeZeroCaseReallyReflectsToANegativeZero) {
  // The case (0/-0/0:z) above stands for a negative zero only if the
  // reflection keeps y's sign; make sure it does.
  MirrorPlane = {{0, 0, 0}, {1, 0, 0}};
  double x = 0.0, y = -0.0, z = 0.0;
  ReflectPoint(x, y, z);
  EXPECT_EQ(y, 0.0);
  EXPECT_TRUE(std::signbit(y));
}

// Each frame value is taken by itself: nothing of one (its numbers or its
// tail) reaches the next, and a frame text that lacks a delimiter is copied
// as it was, wherever it stands.
TEST_F(FrameValuesTest, TakesEachValueByItself) {
  const Values values = {
      {"Frame", "(1/0/0:a)"},     {"x", "(5/5/5:5)"},  {"FRAME", "(2/0/0:b)"}, {"frame", "broken"},
      {"Frame", "at(3/4/5:c/d)"}, {"Frame", "(9/9/9"}, {"frame", "(6/7/8:)"},  {"other", "7"},
  };
  const Values want = {
      {"Frame", "(-1/0/0:a)"},   {"x", "(5/5/5:5)"},  {"FRAME", "(-2/0/0:b)"}, {"frame", "broken"},
      {"Frame", "(-3/4/5:c/d)"}, {"Frame", "(9/9/9"}, {"frame", "(-6/7/8:)"},  {"other", "7"},
  };
  EXPECT_EQ(MirrorWith(values), want);
  // The fields of a value of another name are never read: words between the
  // delimiters are no number, yet nothing fails.
  const Values notes = {{"notes", "(see a/b/c: later)"}, {"frame", "(1/0/0:)"}};
  EXPECT_EQ(MirrorWith(notes), (Values{{"notes", "(see a/b/c: later)"}, {"frame", "(-1/0/0:)"}}));
}

TEST_F(FrameValuesTest, CopiesAFrameTextThatLacksADelimiterAsItWas) {
  const std::vector<std::string> malformed = {
      "",          "none", "1/2/3:0",
      "(",         "(1/2", "(1/2/3",
      "(1:2/3/4)", "(a/b", std::string(1, '(').append(300, '1'),
  };
  for (const std::string& text : malformed) {
    SCOPED_TRACE(std::string("text: ").append(text, 0, 80));
    // As the first value, and after a frame value that set numbers and a tail.
    EXPECT_EQ(MirrorWith({{"Frame", text}}), (Values{{"Frame", text}}));
    EXPECT_EQ(MirrorWith({{"Frame", "(1/2/3:tail)"}, {"Frame", text}}),
              (Values{{"Frame", "(-1/2/3:tail)"}, {"Frame", text}}));
  }
}

}  // namespace
}  // namespace plugin_test
