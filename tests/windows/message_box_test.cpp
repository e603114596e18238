// Message boxes on the screen (wine's null display): what the program shows
// with platform::ShowMessageBox and ShowReport is what the stand-in host's
// watcher reads from the box windows, which it then closes.
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/report.h"
#include "platform/windows/windows_api.h"
#include "standin/com_server/box_watcher.h"

namespace {

using platform::ShownMessage;

// ShowMessageBox returns only once its box is closed, which here is the watcher's doing: the
// watcher has to exist before the first box, and the boxes then come one at a time in the order of
// the cases.
TEST(MessageBoxTest, BoxesShowCaptionTextAndTypeAndAreReadInOrder) {
  const struct {
    ShownMessage shown;
    // The shown type less the task-modal bit 0x2000: 0x2010 is read as 0x10, while 0x21 has no
    // such bit and stays 0x21.
    std::uint32_t seen_type;  // modality cannot be seen on the screen
  } cases[] = {
      {{"Twinfold", 0x30, "TWINFOLD HAS FINISHED."}, 0x30},
      {{"Twinfold", 0x30, "CANNOT MIRROR IN FRAME MODE, TRY THING MODE."}, 0x30},
      {{"Application Error", 0x2010,
        "Exception EOleError in module Twinfold.exe at 0000ABCD.\n"
        "Method 'Version' not supported by automation object."},
       0x10},
      {{"\xC3\x84nderung \xE2\x82\xAC", 0x40, "zwei\nZeilen \xF0\x9F\x98\x80"}, 0x40},
      {{"Twinfold", 0x21, "OK or Cancel?"}, 0x21},
  };
  standin::com::BoxWatcher watcher(GetCurrentProcessId());
  for (const auto& c : cases) {
    platform::ShowMessageBox(c.shown.caption, c.shown.text, c.shown.type);
  }
  const std::vector<ShownMessage> seen = watcher.Stop();
  // The loop below indexes cases by the position in seen, so a surplus box has to end the test
  // here.
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(cases[i].shown.text);
    EXPECT_EQ(seen[i].caption, cases[i].shown.caption);
    EXPECT_EQ(seen[i].text, cases[i].shown.text);
    EXPECT_EQ(seen[i].type, cases[i].seen_type);
  }
}

TEST(MessageBoxTest, TheReportIsAnApplicationErrorBoxWithTheReportText) {
  standin::com::BoxWatcher watcher(GetCurrentProcessId());
  const platform::EOleException error("Sector index 7 out of range",
                                      reinterpret_cast<const void*>(&GetCurrentProcessId));
  platform::ShowReport(error);
  const std::vector<ShownMessage> seen = watcher.Stop();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Application Error");
  // Built from the same error object, so the test need not know the module and offset in it.
  EXPECT_EQ(seen[0].text, platform::ReportText(error));
  EXPECT_EQ(seen[0].type, 0x10u);
}

TEST(MessageBoxTest, ASinkTakesTheBoxesInsteadOfTheScreen) {
  std::vector<ShownMessage> sunk;
  // The sink holds sunk by reference. It is removed before any check can leave the test, or a
  // later box would write to a dead vector.
  platform::SetMessageBoxSink(
      [&](std::string_view caption, std::string_view text, std::uint32_t type) {
        // ShownMessage takes the type before the text, the sink after it; the views are copied
        // into strings of their own.
        sunk.push_back({std::string(caption), type, std::string(text)});
      });
  standin::com::BoxWatcher watcher(GetCurrentProcessId());
  platform::ShowMessageBox("Twinfold", "TWINFOLD HAS FINISHED.", 0x30);
  platform::SetMessageBoxSink({});
  EXPECT_TRUE(watcher.Stop().empty());
  ASSERT_EQ(sunk.size(), 1u);
  EXPECT_EQ(sunk[0], (ShownMessage{"Twinfold", 0x30, "TWINFOLD HAS FINISHED."}));
}

}  // namespace
