/*
 * Draws a run's level as one SVG picture: title lines, a legend, a top and a side panel, and a
 * footer. LevelPicture takes the mirror plane, the roles of the objects and the captions from the
 * run record, then writes everything back to front, since later elements cover earlier ones. In a
 * panel, shapes are drawn and reserved in a LabelPlacer while their labels are only collected; the
 * labels are placed and drawn once the shapes are done. LayOutPicture measures the same captions
 * and the same legend to find the width, so text and sizes have to agree between measuring and
 * drawing.
 */
#include "standin/pictures/level_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>

#include "host/convert.h"
#include "standin/model/newell_normal.h"
#include "standin/pictures/label_placement.h"
#include "standin/pictures/svg_writer.h"
#include "standin/runs/copy_pairs.h"
#include "standin/runs/frame_text.h"
#include "standin/runs/show.h"

namespace standin::render {
namespace {

// DejaVu Sans comes first because TextWidth estimates widths for that font; a different first
// choice would call for new advances there.
constexpr const char* kFont = "DejaVu Sans, Helvetica, Arial, sans-serif";
constexpr const char* kInk = "#1f2937";
constexpr const char* kMuted = "#6b7280";
constexpr const char* kGrid = "#e8ebf0";
constexpr const char* kPanelBackground = "#fcfcfd";

// Other is also the answer for an object that no copy pair names, so it needs no entry in Roles.
enum class Role { Source, Copy, Other };

// Holds pointers and copies no text, so what they point to has to outlive the style; string
// literals do.
struct RoleStyle {
  const char* fill;
  const char* stroke;
  const char* id;  // for the arrow markers
};

// The id becomes part of a marker's name: Defs declares "arrow-source", "arrow-copy" and
// "arrow-other" from it, and DrawThings refers to them by the same id. Other leaves the switch and
// takes the return at the end, so that every path returns a style.
RoleStyle StyleOf(Role role) {
  switch (role) {
    case Role::Source:
      return {kSourceFill, "#1f5fbf", "source"};
    case Role::Copy:
      return {kCopyFill, "#d46a00", "copy"};
    case Role::Other:
      break;
  }
  return {kOtherFill, "#8c8c8c", "other"};
}

struct Rgb {
  int r, g, b;
};

// Expects the form "#rrggbb"; "#1f5fbf" gives 31, 95, 191. A channel that cannot be read stays 0,
// because the variables are set before the scan.
Rgb ParseHex(const char* hex) {
  unsigned r = 0, g = 0, b = 0;
  std::sscanf(hex, "#%02x%02x%02x", &r, &g, &b);
  return {static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)};
}

std::string Hex(Rgb c) {
  // Seven characters and the closing zero. The clamping below keeps each channel to two hex
  // digits, without which the text would be cut short.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", std::clamp(c.r, 0, 255),
                std::clamp(c.g, 0, 255), std::clamp(c.b, 0, 255));
  return text;
}

// `t` of the way from a to b.
std::string Mix(const char* a, const char* b, double t) {
  const Rgb x = ParseHex(a), y = ParseHex(b);
  // Rounds to the nearest whole channel value. The label of a source sector mixes "#1f5fbf" with
  // kInk "#1f2937" at 0.3: green goes from 95 towards 41 and lands on 78.8, so 79, blue from 191
  // towards 55 on 150, which makes "#1f4f96".
  auto lerp = [t](int p, int q) { return static_cast<int>(std::lround(p + (q - p) * t)); };
  return Hex({lerp(x.r, y.r), lerp(x.g, y.g), lerp(x.b, y.b)});
}

std::string LightColour(const Light& light) {
  auto channel = [](double c) {
    // Channels run from 0 to 1 and are clamped, so 0.5 becomes 128 and 1.7 becomes 255. A value
    // that is not finite counts as 0, as rounding a NaN to an integer has no defined result.
    return std::isfinite(c) ? static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255)) : 0;
  };
  return Hex({channel(light.rgb[0]), channel(light.rgb[1]), channel(light.rgb[2])});
}

// The role of every object of the level drawn.
class Roles {
 public:
  // A negative index in a pair means that side is absent and gets no role. Where an object occurs
  // in several pairs the last entry written wins, and within one pair the copy is written after
  // the source.
  explicit Roles(const std::vector<CopyPair>& pairs) {
    for (const CopyPair& p : pairs) {
      if (p.source >= 0) roles_[{p.kind, p.source}] = Role::Source;
      if (p.copy >= 0) {
        roles_[{p.kind, p.copy}] = Role::Copy;
        // Stored even when the source is negative: SourceOf then gives that negative number, and
        // CopyNote labels the object "new".
        copy_of_[{p.kind, p.copy}] = p.source;
      }
    }
  }
  Role Of(ObjectKind kind, std::size_t index) const {
    // The kind is part of the key because indices start over for each kind: sector 0 and thing 0
    // are different objects.
    const auto it = roles_.find({kind, static_cast<std::int32_t>(index)});
    return it == roles_.end() ? Role::Other : it->second;
  }
  // The source of a copy, or -1.
  std::int32_t SourceOf(ObjectKind kind, std::size_t index) const {
    const auto it = copy_of_.find({kind, static_cast<std::int32_t>(index)});
    return it == copy_of_.end() ? -1 : it->second;
  }

 private:
  std::map<std::pair<ObjectKind, std::int32_t>, Role> roles_;
  std::map<std::pair<ObjectKind, std::int32_t>, std::int32_t> copy_of_;
};

// As usual in SVG, y is the text's baseline and not its top, and the anchor tells which end of the
// text x stands for.
void Text(SvgWriter& svg, double x, double y, std::string_view text, double size,
          const std::string& colour, const char* weight = "normal", const char* anchor = "start") {
  svg.Element("text",
              {{"x", x},
               {"y", y},
               {"font-size", size},
               {"font-weight", weight},
               {"fill", colour},
               {"text-anchor", anchor}},
              text);
}

// A surface already projected and coloured, held back until the faces can be sorted by depth. A
// greater depth lies farther along the viewing direction.
struct Face {
  double depth;
  std::string points;
  std::string fill;
  const char* stroke;
  Role role;
};

const char* FaceClass(Role role) {
  return role == Role::Source ? "source-face" : role == Role::Copy ? "copy-face" : "other-face";
}

// The sectors' surfaces that face the viewer, far ones first, so that the
// near ones cover them. The sources' outlines are drawn again, dashed, over
// every face, so that a source stays visible where a copy lies in front of
// it.
void DrawSectors(SvgWriter& svg, const Panel& panel, const Level& level, const Roles& roles) {
  std::vector<Face> faces;
  for (std::size_t s = 0; s < level.sectors.size(); ++s) {
    const Sector& sector = level.sectors[s];
    const Role role = roles.Of(ObjectKind::Sector, s);
    const RoleStyle style = StyleOf(role);
    for (const Surface& surface : sector.surfaces) {
      const std::vector<Vec3> polygon = SurfacePolygon(sector, surface);
      // Fewer than three corners enclose no area and give no usable normal.
      if (polygon.size() < 3) continue;
      // Positive when the normal points against the viewing direction, towards the viewer.
      // Surfaces seen from behind or edge-on fall below the threshold and are left out.
      const double facing = -Dot(NewellNormal(polygon), panel.view.forward);
      if (facing < 1e-6) continue;
      // The more a face turns away, the more of the stroke colour goes into its fill. With unit
      // vectors, a face seen head-on has facing 1 and keeps the plain fill; one tilted by 60
      // degrees has 0.5 and takes 17.5 percent of the stroke.
      Face face{0, "", Mix(style.fill, style.stroke, (1 - facing) * 0.35), style.stroke, role};
      for (const Vec3& p : polygon) {
        // Adds up to the mean depth of the corners: depths 2, 2, 6 and 6 give 4. One number stands
        // for the whole face, so the drawing order is decided face by face.
        face.depth += Dot(p, panel.view.forward) / static_cast<double>(polygon.size());
        face.points += SvgNumber(panel.PixelX(p)) + "," + SvgNumber(panel.PixelY(p)) + " ";
      }
      faces.push_back(std::move(face));
    }
  }
  // Stable, so that faces of equal depth keep the order of the level and the same level gives the
  // same picture.
  std::stable_sort(faces.begin(), faces.end(),
                   [](const Face& a, const Face& b) { return a.depth > b.depth; });
  for (const Face& f : faces) {
    svg.Element("polygon", {{"class", FaceClass(f.role)},
                            {"points", f.points},
                            {"fill", f.fill},
                            {"stroke", f.stroke},
                            {"stroke-width", 1.5},
                            {"stroke-linejoin", "round"}});
  }
  // A second pass, because an outline drawn along with its own face would be covered by the nearer
  // faces that follow.
  for (const Face& f : faces) {
    if (f.role != Role::Source) continue;
    svg.Element("polygon", {{"class", "source-outline"},
                            {"points", f.points},
                            {"fill", "none"},
                            {"stroke", f.stroke},
                            {"stroke-width", 1.5},
                            {"stroke-dasharray", "4 3"},
                            {"stroke-linejoin", "round"}});
  }
}

// A label waiting for its place: its lines, their colours, and the spots
// it may take, the preferred one first.
struct LabelRequest {
  std::vector<LabelLine> lines;
  std::vector<std::string> colours;  // one per line
  std::vector<LabelSpot> spots;
};

const char* AnchorName(Anchor anchor) {
  return anchor == Anchor::Start ? "start" : anchor == Anchor::Middle ? "middle" : "end";
}

// Places the labels in the order given and draws them over everything else.
void DrawLabels(SvgWriter& svg, LabelPlacer& placer, const std::vector<LabelRequest>& labels) {
  // The order is a priority: a label placed earlier takes its spot, and later ones have to avoid
  // it. Both the lines and the spots must not be empty, since Place reads the first of each.
  for (const LabelRequest& label : labels) {
    const LabelSpot spot = placer.Place(label.lines, label.spots);
    // Place computes its boxes from these same baselines, so the text is drawn exactly where room
    // was reserved for it.
    const std::vector<double> baselines = Baselines(label.lines, spot);
    for (std::size_t i = 0; i < label.lines.size(); ++i) {
      const LabelLine& line = label.lines[i];
      // The white stroke is 3 wide and painted beneath the fill, so 1.5 pixels show outside the
      // letters. That is the halo LabelPlacer adds to its boxes; the two have to change together.
      svg.Element("text",
                  {{"class", "label"},
                   {"x", spot.x},
                   {"y", baselines[i]},
                   {"font-size", line.size},
                   {"font-weight", line.bold ? "bold" : "normal"},
                   {"fill", label.colours[i]},
                   {"text-anchor", AnchorName(spot.anchor)},
                   {"stroke", "#ffffff"},
                   {"stroke-width", 3},
                   {"stroke-linejoin", "round"},
                   {"paint-order", "stroke"}},
                  line.text);
    }
  }
}

// The label of a copy names its source: "copy of S0".
std::string CopyNote(const Roles& roles, ObjectKind kind, std::size_t index) {
  // Negative both for an object without an entry and for a copy whose pair has no source.
  const std::int32_t source = roles.SourceOf(kind, index);
  return source >= 0 ? std::string("copy of ").append(Label(kind, source)) : "new";
}

// Sector labels sit in a corner of the sector's extent: a top one first, the
// left one, or the right one for copies, so that a copy's label mirrors its
// source's. In the top view a second line tells the sector's role.
void LabelSectors(std::vector<LabelRequest>& labels, const Panel& panel, const Level& level,
                  const Roles& roles, bool with_roles, bool result) {
  for (std::size_t s = 0; s < level.sectors.size(); ++s) {
    const Sector& sector = level.sectors[s];
    // Without vertices the extent below would stay infinite and no spot would have a usable
    // position.
    if (sector.vertices.empty()) continue;
    // The extent is taken in pixels, where y grows downwards, so the top is the smallest y.
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (const Vec3& v : sector.vertices) {
      left = std::min(left, panel.PixelX(v));
      right = std::max(right, panel.PixelX(v));
      top = std::min(top, panel.PixelY(v));
      bottom = std::max(bottom, panel.PixelY(v));
    }
    const Role role = roles.Of(ObjectKind::Sector, s);
    const RoleStyle style = StyleOf(role);
    LabelRequest label;
    label.lines.push_back({Label(ObjectKind::Sector, static_cast<std::int32_t>(s)), 13, true});
    label.colours.push_back(Mix(style.stroke, kInk, 0.3));
    std::string note;
    if (with_roles && role == Role::Copy) note = CopyNote(roles, ObjectKind::Sector, s);
    // Before a run the source is only selected, hence the two wordings. A sector of the role Other
    // gets no note in either view.
    if (with_roles && role == Role::Source) note = result ? "mirrored" : "to be mirrored";
    if (!note.empty()) {
      label.lines.push_back({note, 10.5, false});
      label.colours.push_back(style.stroke);
    }
    // How far the first baseline stays above the sector's bottom so that the last one ends 6
    // pixels above it. With lines of size 13 and 10.5 the second baseline lies 3.12 + 3 + 1 + 8.19
    // = 15.31 below the first, so the height is 21.31; a single line gives 6.
    const double height = Baselines(label.lines, {}).back() + 6;
    const LabelSpot top_left{left + 6, top + 17, Anchor::Start};
    const LabelSpot top_right{right - 6, top + 17, Anchor::End};
    const LabelSpot bottom_left{left + 6, bottom - height, Anchor::Start};
    const LabelSpot bottom_right{right - 6, bottom - height, Anchor::End};
    const LabelSpot middle{(left + right) / 2, (top + bottom) / 2, Anchor::Middle};
    label.spots = role == Role::Copy
                      ? std::vector{top_right, top_left, bottom_right, bottom_left, middle}
                      : std::vector{top_left, top_right, bottom_left, bottom_right, middle};
    labels.push_back(std::move(label));
  }
}

// The spots around a symbol at x, y that is `reach` pixels wide on either
// side: beside it, then above and below, then at its corners; the left ones
// first where `left_first`.
std::vector<LabelSpot> SpotsAround(double x, double y, double reach, double size, bool left_first) {
  // These are baselines, so each is shifted by a share of the font size: 0.35 centres the letters
  // on y, and 0.8 makes room for their height below the symbol. A thing's label with reach 9 and
  // size 10.5 gets y + 3.675 beside it, y - 12 above and y + 20.4 below.
  const double middle = y + size * 0.35, above = y - reach - 3, below = y + reach + size * 0.8 + 3;
  const LabelSpot right{x + reach, middle, Anchor::Start}, left{x - reach, middle, Anchor::End};
  std::vector<LabelSpot> spots = left_first ? std::vector{left, right} : std::vector{right, left};
  spots.push_back({x, above, Anchor::Middle});
  spots.push_back({x, below, Anchor::Middle});
  for (double corner_y : {above, below}) {
    const LabelSpot r{x + reach, corner_y, Anchor::Start}, l{x - reach, corner_y, Anchor::End};
    if (left_first)
      spots.insert(spots.end(), {l, r});
    else
      spots.insert(spots.end(), {r, l});
  }
  return spots;
}

// The line where the plane cuts the panel's view, through the plane's point,
// with its normal as an arrow; both kept clear of labels. Their labels, the
// normal's "n" and the caption at the trace's upper end, go to `labels`.
void DrawPlaneTrace(SvgWriter& svg, LabelPlacer& placer, std::vector<LabelRequest>& labels,
                    const Panel& panel, const Plane& plane) {
  // The normal's parts along the view's right and up directions. What remains, the part along the
  // line of sight, does not show in this view.
  const double nh = Along(plane.normal, panel.view.right);
  const double nv = Along(plane.normal, panel.view.up);
  const double length = Length(plane.normal);
  const double px = panel.PixelX(plane.point), py = panel.PixelY(plane.point);
  // Without a length there is no direction, and the negated test catches a NaN too. When the part
  // seen in the view is negligible against the whole length, the plane lies parallel to the
  // picture and cuts it in no line. In both cases a note in the panel's lower left corner replaces
  // the trace, arrow and caption.
  if (!(length > 0) || std::hypot(nh, nv) < 1e-9 * length) {
    LabelRequest note;
    note.lines.push_back(
        {length > 0 ? "the mirror plane lies in this view's plane" : "the plane's normal is zero",
         11, false});
    note.colours.push_back(kPlaneColour);
    note.spots.push_back({panel.left + 8, panel.top + panel.height - 10, Anchor::Start});
    labels.push_back(std::move(note));
    return;
  }
  // In pixels the trace runs along (nv, nh): the normal (nh, -nv) turned.
  const double dx = nv, dy = nh;
  // The trace starts unbounded in both directions, so the panel's edges alone decide its ends,
  // even when the plane's point lies outside the panel.
  double t0 = -INFINITY, t1 = INFINITY;
  // When the trace misses the panel, nothing at all is drawn or labelled for the plane here.
  if (!ClipLine(px, py, dx, dy,
                {panel.left, panel.top, panel.left + panel.width, panel.top + panel.height}, t0,
                t1)) {
    return;
  }
  const double x0 = px + dx * t0, y0 = py + dy * t0, x1 = px + dx * t1, y1 = py + dy * t1;
  svg.Element("line", {{"class", "mirror-line"},
                       {"x1", x0},
                       {"y1", y0},
                       {"x2", x1},
                       {"y2", y1},
                       {"stroke", kPlaneColour},
                       {"stroke-width", 2.5},
                       {"stroke-dasharray", "10 6"},
                       {"stroke-linecap", "round"}});
  placer.Reserve(Segment{x0, y0, x1, y1, 2});
  // The normal, as an arrow from the plane's point.
  const double nl = std::hypot(nh, nv);
  // 34 pixels long whatever the normal's length, as the parts are divided by their own length. The
  // vertical part is subtracted because pixels count downwards: a normal pointing straight up ends
  // at py - 34.
  const double ax = px + nh / nl * 34, ay = py - nv / nl * 34;
  svg.Element("line", {{"x1", px},
                       {"y1", py},
                       {"x2", ax},
                       {"y2", ay},
                       {"stroke", kPlaneColour},
                       {"stroke-width", 2},
                       {"marker-end", "url(#arrow-plane)"}});
  svg.Element("circle", {{"cx", px}, {"cy", py}, {"r", 4}, {"fill", kPlaneColour}});
  // The clearance of 4 equals the radius of the dot at the plane's point, so labels stay off the
  // dot as well as the arrow.
  placer.Reserve(Segment{px, py, ax, ay, 4});
  LabelRequest n;
  n.lines.push_back({"n", 12, true});
  n.colours.push_back(kPlaneColour);
  // Where the normal points left, the spot left of the tip comes first, so that the "n" stands
  // beyond the arrow and not over its shaft.
  n.spots = SpotsAround(ax, ay, 6, 12, nh < 0);
  labels.push_back(std::move(n));
  // The caption beside the trace, from its upper end down, on the side of
  // the panel's middle first.
  const bool first_higher = y0 < y1;
  const double lx = first_higher ? x0 : x1, ly = std::max(first_higher ? y0 : y1, panel.top);
  std::string caption = "mirror plane";
  const double nx = plane.normal.x, ny = plane.normal.y, nz = plane.normal.z;
  const char* axis = nullptr;
  double at = 0;
  // Both assignments belong to the condition, joined by the comma operator. The length is known to
  // be above zero here, so at most one of the three tests holds: a normal of (0, 0, 2) through a
  // point with z = 4 names the axis z with the value 4. A slanted normal leaves the caption
  // without a position.
  if (ny == 0 && nz == 0) axis = "x", at = plane.point.x;
  if (nx == 0 && nz == 0) axis = "y", at = plane.point.y;
  if (nx == 0 && ny == 0) axis = "z", at = plane.point.z;
  if (axis) caption += std::string(" ") + axis + " = " + ShowNumber(at);
  LabelRequest label;
  label.lines.push_back({caption, 11.5, true});
  label.colours.push_back(kPlaneColour);
  const bool right_half = lx > panel.left + panel.width / 2;
  // Zero for a level trace, where the division has no meaning; the spots then stand straight below
  // one another.
  const double run = std::abs(dy) > 1e-12 ? dx / dy : 0;  // pixels across per pixel down
  // Six heights, 14, 38, 62, 86, 110 and 134 pixels below the upper end, each tried on both sides
  // of the trace.
  for (double down = 14; down < 14 + 6 * 24; down += 24) {
    // The trace's x is taken 4 pixels above the baseline, near the middle of the letters, so that
    // on a slanted trace the 8 pixel gap holds where the text is.
    const double along = lx + run * (down - 4);
    label.spots.push_back(
        {along + (right_half ? -8 : 8), ly + down, right_half ? Anchor::End : Anchor::Start});
    label.spots.push_back(
        {along + (right_half ? 8 : -8), ly + down, right_half ? Anchor::Start : Anchor::End});
  }
  // Goes in front of the "n" added above, so the caption chooses its place first.
  labels.insert(labels.begin(), std::move(label));
}

// Keeps the order in which the thing's values are stored and does not sort by name. A frame whose
// text does not parse is skipped, so the numbers in the picture count the frames that could be
// read.
std::vector<Vec3> FramePath(const Thing& thing) {
  std::vector<Vec3> path;
  for (const auto& [name, text] : thing.values)
    if (IsFrameName(name))
      if (const auto frame = ParseFrameText(text)) path.push_back(frame->position);
  return path;
}

// Things with their frame paths; their labels (the template's name too
// where `full_labels`, a copy's source) go to `labels`, the frames' numbers
// to `numbers`.
void DrawThings(SvgWriter& svg, LabelPlacer& placer, std::vector<LabelRequest>& labels,
                std::vector<LabelRequest>& numbers, const Panel& panel, const Level& level,
                const Roles& roles, bool full_labels) {
  for (std::size_t t = 0; t < level.things.size(); ++t) {
    const Thing& thing = level.things[t];
    const Role role = roles.Of(ObjectKind::Thing, t);
    const RoleStyle style = StyleOf(role);
    const bool mirrored = role == Role::Copy;  // labelled on the left
    const std::vector<Vec3> path = FramePath(thing);
    // The path: one arrow per step, a numbered dot at every frame; frames
    // that fall on one spot in this view share their dot.
    std::vector<std::pair<double, double>> dots;
    // Runs parallel to dots: the entry at an index holds the frame numbers of the dot at that
    // index, so both grow together.
    std::vector<std::string> dot_numbers;
    for (std::size_t i = 0; i < path.size(); ++i) {
      const double x = panel.PixelX(path[i]), y = panel.PixelY(path[i]);
      if (i > 0) {
        const auto [x0, y0] = std::pair{panel.PixelX(path[i - 1]), panel.PixelY(path[i - 1])};
        const double d = std::hypot(x - x0, y - y0);
        // Shorter steps get no arrow, as the dots at their ends leave no room for one. The test
        // also keeps the division below away from zero.
        if (d > 9) {
          // Ends the arrow 5 pixels before the frame's centre, outside the dot of radius 3.5 drawn
          // there. For a step of 20 pixels the share is 0.25, so the line covers 15.
          const double shorten = 5 / d;
          const double x1 = x - (x - x0) * shorten, y1 = y - (y - y0) * shorten;
          svg.Element("line", {{"class", "frame-step"},
                               {"x1", x0},
                               {"y1", y0},
                               {"x2", x1},
                               {"y2", y1},
                               {"stroke", style.stroke},
                               {"stroke-width", 1.6},
                               {"stroke-dasharray", "5 3"},
                               {"marker-end", std::string("url(#arrow-") + style.id + ")"}});
          placer.Reserve(Segment{x0, y0, x1, y1, 1.5});
        }
      }
      // Frames are compared with the place of a dot's first frame, which does not move when others
      // join it.
      const auto near = std::find_if(dots.begin(), dots.end(), [&](const auto& d) {
        return std::hypot(d.first - x, d.second - y) < 4;
      });
      if (near == dots.end()) {
        dots.emplace_back(x, y);
        dot_numbers.push_back(std::to_string(i + 1));
      } else {
        // Frames 1 and 3 on one spot give the single label "1,3".
        dot_numbers[near - dots.begin()].append(",").append(std::to_string(i + 1));
      }
    }
    // Starts only after the whole path is drawn, so that the white dots cover the ends of the
    // lines, and after all frames have joined their dots, so that the numbers are complete.
    for (std::size_t d = 0; d < dots.size(); ++d) {
      const auto [x, y] = dots[d];
      svg.Element("circle", {{"class", "frame-dot"},
                             {"cx", x},
                             {"cy", y},
                             {"r", 3.5},
                             {"fill", "#ffffff"},
                             {"stroke", style.stroke},
                             {"stroke-width", 1.6}});
      placer.Reserve(Box2{x - 5, y - 5, x + 5, y + 5});
      LabelRequest number;
      number.lines.push_back({dot_numbers[d], 9.5, false});
      number.colours.push_back(style.stroke);
      number.spots = SpotsAround(x, y, 6, 9.5, mirrored);
      numbers.push_back(std::move(number));
    }
    const double x = panel.PixelX(thing.position), y = panel.PixelY(thing.position);
    svg.Element("rect", {{"x", x - 5.5},
                         {"y", y - 5.5},
                         {"width", 11},
                         {"height", 11},
                         {"rx", 2},
                         {"fill", style.fill},
                         {"stroke", style.stroke},
                         {"stroke-width", 2}});
    // The square reaches 5.5 pixels from its centre and its stroke one more; 7 covers both. The
    // label's text starts 9 pixels out, which leaves its 1.5 pixel halo outside this box.
    placer.Reserve(Box2{x - 7, y - 7, x + 7, y + 7});
    std::string text = Label(ObjectKind::Thing, static_cast<std::int32_t>(t));
    if (full_labels && mirrored) {
      text.append(" ").append(CopyNote(roles, ObjectKind::Thing, t));
    } else if (full_labels) {
      // A text value is shown as it is; a template name of another type goes through
      // host::Describe, so the label still says something about it.
      text.append(" ").append(thing.template_name.type() == host::VarType::Text
                                  ? thing.template_name.text()
                                  : host::Describe(thing.template_name));
    }
    LabelRequest label;
    label.lines.push_back({text, 10.5, false});
    label.colours.push_back(Mix(style.stroke, kInk, 0.35));
    label.spots = SpotsAround(x, y, 9, 10.5, mirrored);
    labels.push_back(std::move(label));
  }
}

// Lights in their colour; their labels (a copy's source too where
// `full_labels`) go to `labels`.
void DrawLights(SvgWriter& svg, LabelPlacer& placer, std::vector<LabelRequest>& labels,
                const Panel& panel, const Level& level, const Roles& roles, bool full_labels) {
  for (std::size_t l = 0; l < level.lights.size(); ++l) {
    const Light& light = level.lights[l];
    const Role role = roles.Of(ObjectKind::Light, l);
    const RoleStyle style = StyleOf(role);
    const bool mirrored = role == Role::Copy;  // labelled on the right
    const double x = panel.PixelX(light.position), y = panel.PixelY(light.position);
    // Eight short rays, one every 45 degrees, from 9 to 13 pixels from the centre. They start
    // outside the circle drawn below, which ends at 7.75 with its stroke.
    for (int ray = 0; ray < 8; ++ray) {
      const double a = ray * std::numbers::pi / 4;
      svg.Element("line", {{"x1", x + 9 * std::cos(a)},
                           {"y1", y + 9 * std::sin(a)},
                           {"x2", x + 13 * std::cos(a)},
                           {"y2", y + 13 * std::sin(a)},
                           {"stroke", style.stroke},
                           {"stroke-width", 1.5},
                           {"stroke-linecap", "round"}});
    }
    svg.Element("circle", {{"cx", x},
                           {"cy", y},
                           {"r", 6.5},
                           {"fill", LightColour(light)},
                           {"stroke", style.stroke},
                           {"stroke-width", 2.5}});
    // Takes in the rays and not just the circle. The label's text starts 15 pixels out, so that
    // its halo of 1.5 has room beside this box.
    placer.Reserve(Box2{x - 13.5, y - 13.5, x + 13.5, y + 13.5});
    std::string text = Label(ObjectKind::Light, static_cast<std::int32_t>(l));
    if (full_labels && mirrored) text.append(" ").append(CopyNote(roles, ObjectKind::Light, l));
    LabelRequest label;
    label.lines.push_back({text, 10.5, false});
    label.colours.push_back(Mix(style.stroke, kInk, 0.35));
    // Beside the light: its right for copies, its left for the others, so
    // that a copy's label mirrors its source's.
    label.spots = SpotsAround(x, y, 15, 10.5, !mirrored);
    labels.push_back(std::move(label));
  }
}

// The smallest of 0.01, 0.02, 0.05, 0.1 and so on whose lines lie at least 44 pixels apart. At 30
// pixels a unit, 1 gives 30 and is too close, 2 gives 60 and is taken. The scale must be above
// zero: otherwise no step ever passes the test and the loop does not end.
double GridStep(double scale) {
  for (double magnitude = 0.01;; magnitude *= 10)
    for (double step : {1.0, 2.0, 5.0})
      if (step * magnitude * scale >= 44) return step * magnitude;
}

void DrawGrid(SvgWriter& svg, const Panel& panel) {
  const double step = GridStep(panel.scale);
  const double h_max = panel.h_min + panel.width / panel.scale;
  const double v_max = panel.v_min + panel.height / panel.scale;
  const double bottom = panel.top + panel.height;
  // Starts at the first multiple of the step inside the panel, so that lines fall on round
  // numbers: from -3.5 with a step of 2 the first line is at -2.
  for (double h = std::ceil(panel.h_min / step) * step; h <= h_max; h += step) {
    const double x = panel.left + (h - panel.h_min) * panel.scale;
    svg.Element("line", {{"x1", x},
                         {"y1", panel.top},
                         {"x2", x},
                         {"y2", bottom},
                         {"stroke", kGrid},
                         {"stroke-width", 1}});
    // Rounded back to a multiple of the step, because repeated adding gathers small errors that
    // would show up in the number.
    Text(svg, x, bottom + 15, ShowNumber(std::round(h / step) * step), 10, kMuted, "normal",
         "middle");
  }
  for (double v = std::ceil(panel.v_min / step) * step; v <= v_max; v += step) {
    // Measured up from the bottom edge, as v grows upwards and pixels count downwards.
    const double y = bottom - (v - panel.v_min) * panel.scale;
    svg.Element("line", {{"x1", panel.left},
                         {"y1", y},
                         {"x2", panel.left + panel.width},
                         {"y2", y},
                         {"stroke", kGrid},
                         {"stroke-width", 1}});
    // Leaves out just the number; the grid line itself is already drawn.
    if (y < panel.top + 10) continue;  // room for the axis's name
    Text(svg, panel.left - 6, y + 3.5, ShowNumber(std::round(v / step) * step), 10, kMuted,
         "normal", "end");
  }
  Text(svg, panel.left + panel.width, bottom + 27, panel.view.right_name + " \u2192", 11, kInk,
       "bold", "end");
  Text(svg, panel.left - 6, panel.top - 6, panel.view.up_name + " \u2191", 11, kInk, "bold", "end");
}

// The clip_id has to be one that Defs declared for this panel. The top_view flag turns on the
// fuller labels, with roles, sources and template names, so that the side view stays less crowded.
void DrawPanel(SvgWriter& svg, const Panel& panel, const std::string& clip_id, const Level& level,
               const Roles& roles, const std::optional<Plane>& plane, bool top_view, bool result) {
  Text(svg, panel.left, panel.top - 10, panel.view.title, 13.5, kInk, "bold");
  svg.Element("rect", {{"x", panel.left},
                       {"y", panel.top},
                       {"width", panel.width},
                       {"height", panel.height},
                       {"fill", kPanelBackground}});
  DrawGrid(svg, panel);
  // Opened only after the title and the grid, whose numbers and axis names stand outside the panel
  // and would be cut away by the clip.
  svg.Open("g", {{"clip-path", "url(#" + clip_id + ")"}});
  DrawSectors(svg, panel, level, roles);
  // What labels must leave visible is drawn and reserved first; then the
  // labels take their places, the plane's first and the frames' numbers
  // last, and are drawn over the rest.
  LabelPlacer placer(
      Box2{panel.left, panel.top, panel.left + panel.width, panel.top + panel.height});
  // Sector labels and frame numbers are gathered apart from the rest because the order in `labels`
  // decides who chooses first: the plane, sectors, things, lights, then the frame numbers.
  std::vector<LabelRequest> labels, sectors, numbers;
  if (plane) DrawPlaneTrace(svg, placer, labels, panel, *plane);
  LabelSectors(sectors, panel, level, roles, top_view, result);
  labels.insert(labels.end(), sectors.begin(), sectors.end());
  DrawThings(svg, placer, labels, numbers, panel, level, roles, top_view);
  DrawLights(svg, placer, labels, panel, level, roles, top_view);
  labels.insert(labels.end(), numbers.begin(), numbers.end());
  // Has to follow every drawing call that reserves something, since a placed label is not moved
  // for a shape reserved later.
  DrawLabels(svg, placer, labels);
  svg.Close();
  // The border comes after the clipped group, so it covers what runs up to the edge, and the outer
  // half of its stroke is not cut off.
  svg.Element("rect", {{"x", panel.left},
                       {"y", panel.top},
                       {"width", panel.width},
                       {"height", panel.height},
                       {"fill", "none"},
                       {"stroke", "#c9ced6"},
                       {"stroke-width", 1}});
}

// Declares what the rest refers to by name: the clip paths passed to DrawPanel and the arrow heads
// used for frame steps and the plane's normal. A name changed here has to change there as well.
void Defs(SvgWriter& svg, const PictureLayout& layout) {
  svg.Open("defs", {});
  for (const Panel* panel : {&layout.top, &layout.side}) {
    svg.Open("clipPath", {{"id", panel == &layout.top ? "clip-top" : "clip-side"}});
    svg.Element("rect", {{"x", panel->left},
                         {"y", panel->top},
                         {"width", panel->width},
                         {"height", panel->height}});
    svg.Close();
  }
  auto arrow = [&](const std::string& id, const char* colour) {
    // The head is drawn in a 10 by 10 box whose point (9, 5), just behind the tip, is laid on the
    // line's end. Marker sizes count in stroke widths by default, so 7 makes a head of 14 pixels
    // on the normal's line of width 2.
    svg.Open("marker", {{"id", "arrow-" + id},
                        {"viewBox", "0 0 10 10"},
                        {"refX", 9},
                        {"refY", 5},
                        {"markerWidth", 7},
                        {"markerHeight", 7},
                        {"orient", "auto-start-reverse"}});
    svg.Element("path", {{"d", "M0,0 L10,5 L0,10 z"}, {"fill", colour}});
    svg.Close();
  };
  for (Role role : {Role::Source, Role::Copy, Role::Other})
    arrow(StyleOf(role).id, StyleOf(role).stroke);
  arrow("plane", kPlaneColour);
  svg.Close();
}

// Draws the legend from x along the baseline y and gives its right end;
// with no writer it only measures.
double Legend(SvgWriter* out, double x, double y, bool result) {
  // Takes the elements when there is no writer and is then dropped. Measuring runs the same code
  // as drawing this way, and the two cannot drift apart.
  SvgWriter scratch(0, 0);
  SvgWriter& svg = out ? *out : scratch;
  // Moves x on for the next entry: 22 pixels to the text, the text's estimated width, and a gap of
  // 22. For "copy" that is 22 + 4 * 12 * 0.62 + 22 = 73.76.
  auto swatch = [&](Role role, const std::string& text) {
    const RoleStyle s = StyleOf(role);
    svg.Element("rect", {{"x", x},
                         {"y", y - 10},
                         {"width", 16},
                         {"height", 12},
                         {"rx", 2},
                         {"fill", s.fill},
                         {"stroke", s.stroke},
                         {"stroke-width", 1.5}});
    Text(svg, x + 22, y, text, 12, kInk);
    x += 22 + TextWidth(text, 12) + 22;
  };
  swatch(Role::Source, result ? "mirrored source" : "selected, to be mirrored");
  // Makes the legend longer after a run, so `result` has to be the same when measuring and when
  // drawing.
  if (result) swatch(Role::Copy, "copy");
  swatch(Role::Other, "not mirrored");
  svg.Element("line", {{"x1", x},
                       {"y1", y - 4},
                       {"x2", x + 26},
                       {"y2", y - 4},
                       {"stroke", kPlaneColour},
                       {"stroke-width", 2.5},
                       {"stroke-dasharray", "7 4"}});
  Text(svg, x + 32, y, "mirror plane, n its normal", 12, kInk);
  x += 32 + TextWidth("mirror plane, n its normal", 12) + 22;
  svg.Element("rect", {{"x", x},
                       {"y", y - 9.5},
                       {"width", 11},
                       {"height", 11},
                       {"rx", 2},
                       {"fill", "#ffffff"},
                       {"stroke", kInk},
                       {"stroke-width", 1.8}});
  Text(svg, x + 17, y, "thing", 12, kInk);
  x += 17 + TextWidth("thing", 12) + 14;
  svg.Element("circle", {{"cx", x + 3},
                         {"cy", y - 4},
                         {"r", 3},
                         {"fill", "#ffffff"},
                         {"stroke", kInk},
                         {"stroke-width", 1.5}});
  svg.Element("line", {{"x1", x + 7},
                       {"y1", y - 4},
                       {"x2", x + 24},
                       {"y2", y - 4},
                       {"stroke", kInk},
                       {"stroke-width", 1.5},
                       {"stroke-dasharray", "5 3"}});
  Text(svg, x + 30, y, "frame path, 1 2 3 in order", 12, kInk);
  x += 30 + TextWidth("frame path, 1 2 3 in order", 12) + 14;
  svg.Element("circle", {{"cx", x + 6},
                         {"cy", y - 4},
                         {"r", 6},
                         {"fill", "#ffe08a"},
                         {"stroke", kInk},
                         {"stroke-width", 2}});
  Text(svg, x + 18, y, "light, in its colour", 12, kInk);
  // The last entry adds no gap behind it, so this is the right end of the text itself.
  return x + 18 + TextWidth("light, in its colour", 12);
}

// A point with its coordinates rounded to thousandths, for a title line.
std::string Rounded(const Vec3& p) {
  // 1.23456 becomes 1.235; an infinite or NaN coordinate is passed on as it is, so that the title
  // shows it.
  auto r = [](double c) { return std::isfinite(c) ? std::round(c * 1000) / 1000 : c; };
  return ShowPoint({r(p.x), r(p.y), r(p.z)});
}

// "3 sectors, 1 thing and 2 lights", the kinds with none left out.
std::string Mirrored(const std::vector<CopyPair>& pairs, bool result) {
  // Indexed by the number of the kind, and read below as sectors, things and lights in that order;
  // ObjectKind's values have to keep to 0, 1 and 2.
  std::size_t count[3] = {0, 0, 0};
  // Counts pairs that have a source. After a run a copy must exist too, so a selected object that
  // got no copy is not reported as mirrored.
  for (const CopyPair& p : pairs)
    if (p.source >= 0 && (!result || p.copy >= 0)) ++count[static_cast<int>(p.kind)];
  std::vector<std::string> parts;
  if (count[0]) parts.push_back(Count(count[0], "sector", "sectors"));
  if (count[1]) parts.push_back(Count(count[1], "thing", "things"));
  if (count[2]) parts.push_back(Count(count[2], "light", "lights"));
  if (parts.empty()) return "nothing";
  std::string out = parts[0];
  // The last part is joined with "and", those before it with commas; with two parts there is no
  // comma.
  for (std::size_t i = 1; i < parts.size(); ++i)
    out += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return out;
}

std::string FooterMessages(const RunRecord& run) {
  std::string out = "Messages shown: ";
  if (run.messages.empty()) return out + "none";
  for (std::size_t i = 0; i < run.messages.size(); ++i) {
    std::string text = run.messages[i].text;
    // Keeps the footer to one line, which its place in the layout and its measured width rely on.
    // The text is a copy, so the record keeps its line breaks.
    std::replace(text.begin(), text.end(), '\n', ' ');
    out += (i ? ", \u201C" : "\u201C") + text + "\u201D";
  }
  return out;
}

std::string FooterState(const RunRecord& run) {
  // Without a state after the run there are no results to report, so the line describes the
  // current selection and the map mode instead.
  if (!run.after) {
    const EditorState& s = run.before.state;
    return "A scenario before its run: current sector " + std::to_string(s.cur_sector) +
           ", surface " + std::to_string(s.cur_surface) + ", thing " + std::to_string(s.cur_thing) +
           ", light " + std::to_string(s.cur_light) + "; " + ModeText(s.map_mode);
  }
  const EditorState& s = run.after->state;
  std::string out = "Undo groups opened: ";
  // Groups that were there before the run are skipped by their number: with 2 before and 5 after,
  // those at 2, 3 and 4 are listed. This relies on new groups being added at the end of the list.
  const std::size_t first = run.before.state.undo.size();
  if (s.undo.size() <= first) out += "none";
  for (std::size_t g = first; g < s.undo.size(); ++g) {
    out += (g > first ? ", \u201C" : "\u201C") + s.undo[g].name + "\u201D with " +
           Count(s.undo[g].records.size(), "record", "records");
  }
  // Stays true only if the selection of every kind is empty; a single one left over makes it "not
  // cleared".
  bool cleared = true;
  for (const auto& selected : s.multi_selected) cleared = cleared && selected.empty();
  out += cleared ? " \u00B7 multi-selection cleared" : " \u00B7 multi-selection not cleared";
  out += " \u00B7 exit code " + (run.exit_code ? std::to_string(*run.exit_code) : "none");
  out += " \u00B7 " + std::to_string(run.trace_size) + " host calls";
  return out;
}

// The picture's lines of text outside its panels.
struct Captions {
  std::string title, subtitle, messages, state;
};

Captions CaptionsOf(const RunRecord& run) {
  std::string why;
  // The plane comes from the state before the run, and `why` gives the reason shown in the
  // subtitle when there is none.
  const std::optional<Plane> plane = PlaneIfAny(run.before, why);
  const std::vector<CopyPair> pairs = PairCopies(run);
  const bool result = run.is_result();
  Captions captions;
  captions.title = "Twinfold \u00B7 " + run.name;
  captions.subtitle =
      result ? std::string("After the run: ").append(Mirrored(pairs, true)) + " mirrored"
             : std::string("Before a run: ").append(Mirrored(pairs, false)) + " to be mirrored";
  if (plane) {
    captions.subtitle += " across the plane through " + Rounded(plane->point) + " with normal " +
                         Rounded(plane->normal);
  } else {
    captions.subtitle += "; no mirror plane: " + why;
  }
  // Stays empty without a result, which measures as width 0 and so does not affect the layout.
  if (result) captions.messages = FooterMessages(run);
  captions.state = FooterState(run);
  return captions;
}

// Shared by LayOutPicture, which measures the captions, and LevelPicture, which draws them; a size
// changed in one place alone would let text run past the edge.
constexpr double kTitleSize = 22, kSubtitleSize = 13.5, kFooterSize = 12.5;
constexpr double kRightMargin = 28;

}  // namespace

// Starts from the layout of the panels, made from the levels before and after the run and the
// plane, and changes nothing but its width.
PictureLayout LayOutPicture(const RunRecord& run) {
  std::string why;
  PictureLayout layout = LayOutPicture(run.before.level, run.after ? &run.after->level : nullptr,
                                       PlaneIfAny(run.before, why));
  // As wide as the panels and the lines of text need, with a margin on the
  // right.
  const double left = layout.top.left - 40;
  const Captions captions = CaptionsOf(run);
  // The title is measured as bold because it is drawn so, and the legend is measured from 0, which
  // makes its right end its width.
  const double widest = std::max(
      {TextWidth(captions.title, kTitleSize, true), TextWidth(captions.subtitle, kSubtitleSize),
       TextWidth(captions.messages, kFooterSize), TextWidth(captions.state, kFooterSize),
       Legend(nullptr, 0, 0, run.is_result())});
  const double panels =
      std::max(layout.top.left + layout.top.width, layout.side.left + layout.side.width);
  // The text starts at `left` and not at 0, so that offset is added before the comparison with the
  // panels' right edge.
  layout.width = std::max(panels, left + widest) + kRightMargin;
  return layout;
}

std::string LevelPicture(const RunRecord& run) {
  std::string why;
  const std::optional<Plane> plane = PlaneIfAny(run.before, why);
  const PictureLayout layout = LayOutPicture(run);
  const Roles roles(PairCopies(run));
  // Shows the level after the run if there is one, since the copies exist only there; the roles'
  // indices are looked up in this same level.
  const Level& level = run.after ? run.after->level : run.before.level;
  const bool result = run.is_result();
  const Captions captions = CaptionsOf(run);

  // The size is fixed here, so the layout has to be complete before the first element is written.
  SvgWriter svg(layout.width, layout.height);
  Defs(svg, layout);
  svg.Open("g", {{"font-family", kFont}});
  svg.Element("rect", {{"x", 0},
                       {"y", 0},
                       {"width", layout.width},
                       {"height", layout.height},
                       {"fill", "#ffffff"}});
  // The same offset that LayOutPicture measures from; if they differ, the computed width no longer
  // fits the text.
  const double left = layout.top.left - 40;
  Text(svg, left, 34, captions.title, kTitleSize, kInk, "bold");
  Text(svg, left, 58, captions.subtitle, kSubtitleSize, kMuted);
  Legend(&svg, left, layout.legend_top + 14, result);
  DrawPanel(svg, layout.top, "clip-top", level, roles, plane, true, result);
  DrawPanel(svg, layout.side, "clip-side", level, roles, plane, false, result);
  if (result) Text(svg, left, layout.footer_top + 26, captions.messages, kFooterSize, kInk);
  // With a result the state is the second footer line, 20 pixels below the messages; without one
  // it moves up into the first line's place.
  Text(svg, left, layout.footer_top + (result ? 46 : 26), captions.state, kFooterSize, kMuted);
  return svg.Finish();
}

}  // namespace standin::render
