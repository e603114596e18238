// The sample level's picture as a browser draws it: headless Chromium takes
// a screenshot of the SVG, and the pixels must show the copies beyond the
// mirror plane and their sources before it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "standin/pictures/level_picture.h"
#include "tests/render/in_process_run.h"
#include "tests/render/png_image.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using render_test::Pixel;
using render_test::PngImage;

// Directories are tried in PATH order, and in each one "chromium" comes before "chromium-browser";
// the first executable match wins.
std::optional<fs::path> FindBrowser() {
  // getenv gives null when PATH is unset, and a stream cannot be built from a null pointer; the
  // empty text yields no directories and so no browser.
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const fs::path candidate = fs::path(dir) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return std::nullopt;
}

// Reads "#rrggbb", two hex digits a channel, and makes the colour opaque: "#ff8000" gives 255,
// 128, 0, 255.
Pixel Colour(const char* hex) {
  unsigned r = 0, g = 0, b = 0;
  std::sscanf(hex, "#%02x%02x%02x", &r, &g, &b);
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
          255};
}

// Each channel may differ by up to the tolerance on its own; alpha is not compared.
bool Near(const Pixel& p, const Pixel& c, int tolerance) {
  return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
         std::abs(p.b - c.b) <= tolerance;
}

// Pixels of a colour inside a panel, left and right of the pixel column x.
struct Sides {
  int left = 0, right = 0;
};
// Columns within 3 pixels of x count for neither side, which keeps the plane's line and shapes
// touching it out of the result: with x = 100, columns 97 to 103 are left out. Panel edges may be
// fractional; top 10.5 and height 20 give rows 10 to 30.
Sides CountSides(const PngImage& image, const standin::render::Panel& panel, double x,
                 const Pixel& colour) {
  Sides sides;
  for (int py = static_cast<int>(panel.top); py < panel.top + panel.height; ++py) {
    for (int px = static_cast<int>(panel.left); px < panel.left + panel.width; ++px) {
      if (!Near(image.at(px, py), colour, 10)) continue;
      if (px < x - 3) ++sides.left;
      if (px > x + 3) ++sides.right;
    }
  }
  return sides;
}

class BrowserPictureTest : public testing::Test {
 protected:
  void SetUp() override {
    browser_ = FindBrowser();
    // A skip in SetUp also keeps the test body from running, so Screenshot can dereference
    // browser_ and dir_ without checking them.
    if (!browser_) GTEST_SKIP() << "chromium is not installed (scripts/deps.sh browser)";
    dir_.emplace("twinfold-picture");
  }

  // The screenshot of the SVG at its own size, one pixel per SVG unit.
  PngImage Screenshot(const std::string& svg, int width, int height) {
    // The temporary stream is closed at the end of this statement, so the whole SVG is on disk
    // before the browser starts.
    std::ofstream(*dir_ / "level.svg") << svg;
    const fs::path shot = *dir_ / "shot.png";
    // A scale factor of 1 and hidden scrollbars keep one pixel per SVG unit, on which the pixel
    // positions in the test rest. The profile lies in the temporary directory, apart from any the
    // user has.
    std::vector<std::string> argv = {browser_->string(),
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--force-device-scale-factor=1",
                                     "--user-data-dir=" + (*dir_ / "profile").string()};
    // Chromium refuses to start as root with its sandbox on, as happens in many containers.
    if (geteuid() == 0) argv.push_back("--no-sandbox");
    argv.push_back("--window-size=" + std::to_string(width) + "," + std::to_string(height));
    argv.push_back("--screenshot=" + shot.string());
    argv.push_back("file://" + (*dir_ / "level.svg").string());
    const test_support::ProcessResult run =
        test_support::RunProcess(argv, {.timeout = std::chrono::seconds(90)});
    // A run without an exit code counts as -1 and fails. ASSERT_EQ cannot be used here, since it
    // needs a function returning void, so the PNG is read even after a failure.
    EXPECT_EQ(run.exit_code.value_or(-1), 0) << run.out << run.err;
    return render_test::ReadPng(shot.string());
  }

  std::optional<fs::path> browser_;
  std::optional<harness::TempDir> dir_;
};

TEST_F(BrowserPictureTest, SampleLevelShowsItsCopiesBeyondThePlane) {
  const standin::render::RunRecord run = render_test::ExampleRun("sample_level.json");
  const standin::render::PictureLayout layout = standin::render::LayOutPicture(run);
  // The layout's size may be fractional while the window takes whole pixels; rounding up keeps the
  // last row and column in the picture.
  const int width = static_cast<int>(std::ceil(layout.width));
  const int height = static_cast<int>(std::ceil(layout.height));
  const PngImage image = Screenshot(standin::render::LevelPicture(run), width, height);
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);

  // Drawn at all: a good part of the picture is not white, in many colours.
  int inked = 0;
  std::set<int> colours;
  for (const Pixel& p : image.pixels) {
    if (p.r < 245 || p.g < 245 || p.b < 245) ++inked;
    // Four bits of each channel are packed into one key, so (0x12, 0x34, 0x56) becomes 0x135.
    // Slightly different shades mostly fall together and do not inflate the count.
    colours.insert((p.r >> 4) << 8 | (p.g >> 4) << 4 | (p.b >> 4));
  }
  EXPECT_GT(inked, width * height / 10);
  EXPECT_GT(colours.size(), 20u);

  // The sample's plane, x = 16, is upright: its trace is one pixel column in
  // both views, and the copies lie beyond it.
  const standin::render::Plane plane = standin::render::PlaneOf(run.before);
  // The rest of the test takes right of the plane as beyond it, which holds only for a normal
  // along +x, so any other plane stops the test here.
  ASSERT_GT(plane.normal.x, 0.999);
  const Pixel copy = Colour(standin::render::kCopyFill);
  const Pixel source = Colour(standin::render::kSourceFill);
  const Pixel trace = Colour(standin::render::kPlaneColour);
  for (const standin::render::Panel* panel : {&layout.top, &layout.side}) {
    // As the plane is upright, the column of this one point holds for every row of the panel.
    const double x = panel->PixelX(plane.point);
    ASSERT_TRUE(panel->Contains(x, panel->top + 1)) << panel->view.title;
    int traced_rows = 0;
    for (int py = static_cast<int>(panel->top); py < panel->top + panel->height; ++py) {
      bool traced = false;
      // A row counts once if any pixel from two columns left to two right of x is near the plane's
      // colour. The tolerance is 40, against 10 for the fills, because a line's edge pixels can
      // blend with what lies beside them.
      for (int px = static_cast<int>(x) - 2; px <= x + 2; ++px)
        traced = traced || Near(image.at(px, py), trace, 40);
      traced_rows += traced;
    }
    EXPECT_GT(traced_rows, panel->height * 0.4) << panel->view.title;

    const Sides copies = CountSides(image, *panel, x, copy);
    const Sides sources = CountSides(image, *panel, x, source);
    EXPECT_GT(copies.right, 5000) << panel->view.title;
    // Up to about 2 percent may lie on the wrong side: 10000 pixels on the right allow fewer than
    // 200 on the left.
    EXPECT_LT(copies.left, copies.right / 50) << panel->view.title;
    EXPECT_GT(sources.left, 5000) << panel->view.title;
    EXPECT_LT(sources.right, sources.left / 50) << panel->view.title;
  }
}

}  // namespace
