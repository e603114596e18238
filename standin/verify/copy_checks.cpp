/*
 * Compares a mirrored copy of a sector, thing or light with its source, and returns a phrase
 * saying what was compared along with a readable list of differences. Each of the three checks
 * creates one collector bound to the plane, passes the model's property tables through it, then
 * walks the nested lists, if there are any. Lists are compared element by element only when their
 * lengths agree, so a length mismatch gives one fault and no read past the end. A fault does not
 * end the check; the collector is emptied last, as the result is built.
 */
#include "standin/verify/copy_checks.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "host/convert.h"
#include "standin/model/newell_normal.h"
#include "standin/runs/frame_text.h"
#include "standin/runs/show.h"

namespace standin::render {
namespace {

using host::Variant;

// Relative tolerance of a reflected coordinate: the plug-in rounds in
// extended precision and writes frame positions with 15 significant digits.
constexpr double kRounding = 1e-9;
// Newell normals are unit vectors; their directions agree far closer.
constexpr double kDirection = 1e-6;

// The largest absolute coordinate, not the Euclidean length: {3, -7, 2} gives 7. It sets the scale
// for the rounding tolerance.
double Size(const Vec3& p) { return std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)}); }

class Faults {
 public:
  // Keeps a reference to the plane, so the plane must outlive the collector; the checks here pass
  // their own parameter on.
  explicit Faults(const Plane& plane) : plane_(plane) {}

  void Add(std::string fault) { faults_.push_back(std::move(fault)); }

  // `copy` must be `source` reflected.
  void Reflected(const std::string& what, const Vec3& source, const Vec3& copy) {
    const Vec3 expected = ReflectPoint(plane_, source);
    // The plane's point counts towards the size because a small source point reflected across a
    // distant plane lands on large coordinates. With a source near the origin and a plane point at
    // 20000, the tolerance is 1e-9 * 20000 = 2e-5.
    const double size = std::max({1.0, Size(source), Size(plane_.point)});
    if (!WithinRounding(copy.x, expected.x, size) || !WithinRounding(copy.y, expected.y, size) ||
        !WithinRounding(copy.z, expected.z, size)) {
      Add(what + " is " + ShowPoint(copy) + ", the mirror image of " + ShowPoint(source) + " is " +
          ShowPoint(expected));
    }
  }

  // For host values, whose own equality decides. Use the overload below for types that need their
  // shown text supplied.
  void Same(const std::string& what, const Variant& source, const Variant& copy) {
    if (!(source == copy))
      Add(what + " is " + host::Describe(copy) + ", the source has " + host::Describe(source));
  }

  // Compares the values themselves and uses the texts only in the message, so rounding in the
  // display can't hide a difference.
  template <class T>
  void Same(const std::string& what, const T& source, const T& copy, std::string shown_source,
            std::string shown_copy) {
    if (!(source == copy)) Add(what + " is " + shown_copy + ", the source has " + shown_source);
  }

  // Moves the list out, so call it once, after the last comparison.
  std::vector<std::string> take() { return std::move(faults_); }

 private:
  const Plane& plane_;
  std::vector<std::string> faults_;
};

template <class Array>
std::string ShowNumbers(const Array& values) {
  std::string out = "(";
  for (std::size_t i = 0; i < values.size(); ++i)
    out += (i ? ", " : "") + ShowNumber(static_cast<double>(values[i]));
  return out + ")";
}

// Exact comparison with no tolerance, for numbers that a copy takes over without reflection.
template <class Array>
void SameNumbers(Faults& faults, const std::string& what, const Array& source, const Array& copy) {
  faults.Same(what, source, copy, ShowNumbers(source), ShowNumbers(copy));
}

// A value as a copy receives it through a 32-bit integer.
std::string AsInt(const Variant& value) {
  try {
    return std::to_string(host::ToInt(value));
  } catch (const std::exception& e) {
    return std::string("no integer (") + e.what() + ")";
  }
}

// Each plain property of the copy against the source's, by its copy rule,
// `where` (with a space) before its name.
template <class Model>
void CheckProperties(Faults& faults, const std::string& where, const Model& source,
                     const Model& copy) {
  for (const Property<Model>& row : Model::Properties()) {
    const std::string what = where + std::string(row.name);
    // Each table row holds a pointer to a member, and the visit picks the comparison from that
    // member's type at compile time. A property added to the model's table is thus checked without
    // a change here, provided its type fits one of the branches.
    std::visit(
        [&](auto field) {
          const auto& from = source.*field;
          const auto& to = copy.*field;
          using T = std::remove_cvref_t<decltype(from)>;
          if constexpr (std::is_same_v<T, Variant>) {
            // Compares what the values convert to, not the values: a source and a copy of
            // different types pass if both give the same integer.
            if (row.copy == Copy::ToInt) {
              const std::string source_int = AsInt(from), copy_int = AsInt(to);
              faults.Same(what, source_int, copy_int, source_int, copy_int);
            } else {
              faults.Same(what, from, to);
            }
          } else if constexpr (std::is_same_v<T, std::int32_t>) {
            faults.Same(what, from, to, std::to_string(from), std::to_string(to));
          } else if constexpr (std::is_same_v<T, Vec3>) {
            // Only a point marked as reflected is checked against the plane. Other vectors, such
            // as a thing's angles, must be equal number for number.
            if (row.copy == Copy::Reflected)
              faults.Reflected(what, from, to);
            else
              SameNumbers(faults, what, std::array{from.x, from.y, from.z},
                          std::array{to.x, to.y, to.z});
          } else {
            SameNumbers(faults, what, from, to);
          }
        },
        row.field);
  }
}

// Compares component by component with an absolute tolerance, which suits unit vectors since their
// components lie between -1 and 1.
bool SameDirection(const Vec3& a, const Vec3& b) {
  return std::abs(a.x - b.x) <= kDirection && std::abs(a.y - b.y) <= kDirection &&
         std::abs(a.z - b.z) <= kDirection;
}

// Adds the number of references compared to `references`, which the caller sums over the surfaces
// of a sector. A surface with a different count adds nothing.
void CheckSurface(Faults& faults, const std::string& where, const Surface& source,
                  const Surface& copy, std::size_t& references) {
  CheckProperties(faults, where + " ", source, copy);
  const std::size_t n = source.vertices.size();
  if (copy.vertices.size() != n) {
    faults.Add(where + " has " + std::to_string(copy.vertices.size()) +
               " vertex references, the source has " + std::to_string(n));
    return;
  }
  references += n;
  for (std::size_t i = 0; i < n; ++i) {
    const SurfaceVertex& s = source.vertices[i];
    const SurfaceVertex& c = copy.vertices[i];
    const std::string at = where + " position " + std::to_string(i);
    // The copy's position i must name the vertex at the source's position n - 1 - i: source
    // references 7, 8, 9 call for 9, 8, 7.
    const std::int32_t reversed = source.vertices[n - 1 - i].vertex;
    if (c.vertex != reversed) {
      faults.Add(at + " names vertex " + std::to_string(c.vertex) + ", reversed it is vertex " +
                 std::to_string(reversed));
    }
    // Only the vertex references run backwards. The other properties of a position are compared
    // with those at the same position of the source.
    CheckProperties(faults, at + " ", s, c);
  }
}

}  // namespace

// Tolerance grows with size but never falls below 1e-9: size 5000 allows 5e-6, size 0.01 still
// 1e-9. A coordinate that is not a number fails, since every comparison with it is false.
bool WithinRounding(double a, double b, double size) {
  return std::abs(a - b) <= kRounding * std::max(1.0, size);
}

CopyCheck CheckSectorCopy(const Plane& plane, const Sector& source, const Sector& copy) {
  Faults faults(plane);
  CheckProperties(faults, "", source, copy);
  if (copy.vertices.size() != source.vertices.size()) {
    faults.Add("the copy has " + Count(copy.vertices.size(), "vertex", "vertices") +
               ", the source " + std::to_string(source.vertices.size()));
  } else {
    // Vertices keep their order in the copy; the reversal applies to the surfaces' references
    // alone.
    for (std::size_t k = 0; k < source.vertices.size(); ++k)
      faults.Reflected("vertex " + std::to_string(k), source.vertices[k], copy.vertices[k]);
  }
  std::size_t references = 0;
  if (copy.surfaces.size() != source.surfaces.size()) {
    faults.Add("the copy has " + Count(copy.surfaces.size(), "surface", "surfaces") +
               ", the source " + std::to_string(source.surfaces.size()));
  } else {
    for (std::size_t s = 0; s < source.surfaces.size(); ++s) {
      const std::string where = "surface " + std::to_string(s);
      CheckSurface(faults, where, source.surfaces[s], copy.surfaces[s], references);
      // The copy's surface must face outward as the source's does: its
      // normal is the source's normal reflected.
      const Vec3 source_normal = NewellNormal(SurfacePolygon(source, source.surfaces[s]));
      // Without this, a surface whose source normal is zero would be compared by a direction it
      // doesn't have.
      if (source_normal == Vec3{}) continue;  // no area, no direction to keep
      // Reflecting points turns the winding round, and listing them in reverse turns it back.
      // Across x = 0, the triangle (0,0,0), (1,0,0), (1,1,0) with normal +z becomes one with
      // normal -z in the same order and +z when reversed, which equals the source's normal
      // reflected.
      const Vec3 expected = ReflectDirection(plane, source_normal);
      const Vec3 normal = NewellNormal(SurfacePolygon(copy, copy.surfaces[s]));
      if (!SameDirection(normal, expected)) {
        faults.Add(where + " faces " + ShowPoint(normal) + ", the source's " +
                   ShowPoint(source_normal) + " reflected is " + ShowPoint(expected));
      }
    }
  }
  return {Count(source.vertices.size(), "vertex", "vertices") + ", " +
              Count(source.surfaces.size(), "surface", "surfaces") + ", " +
              Count(references, "reference", "references"),
          faults.take()};
}

CopyCheck CheckThingCopy(const Plane& plane, const Thing& source, const Thing& copy) {
  Faults faults(plane);
  CheckProperties(faults, "", source, copy);
  std::size_t frames = 0;
  if (copy.values.size() != source.values.size()) {
    faults.Add("the copy has " + Count(copy.values.size(), "value", "values") + ", the source " +
               std::to_string(source.values.size()));
  } else {
    // Values are paired by index, so their order counts, and repeated names are each compared with
    // their own counterpart.
    for (std::size_t i = 0; i < source.values.size(); ++i) {
      const auto& [name, text] = source.values[i];
      const auto& [copy_name, copy_text] = copy.values[i];
      const std::string at = "value " + std::to_string(i);
      faults.Same(at + " name", name, copy_name, "\"" + name + "\"", "\"" + copy_name + "\"");
      const std::optional<FrameText> frame =
          IsFrameName(name) ? ParseFrameText(text) : std::nullopt;
      // A value with a frame name whose text doesn't parse is held to the exact copy rule, like
      // any ordinary value.
      if (!frame) {
        faults.Same(at + " text", text, copy_text, "\"" + text + "\"", "\"" + copy_text + "\"");
        continue;
      }
      // Counts the source's frames, so one whose copy can't be parsed is still included in the
      // summary.
      ++frames;
      const std::optional<FrameText> copied = ParseFrameText(copy_text);
      if (!copied) {
        faults.Add(at + " \"" + copy_text + "\" is no frame text, the source has \"" + text + "\"");
        continue;
      }
      // Only the position is mirrored, within rounding; the tail must match character for
      // character. Across x = 2, a frame at 3/0/1 must be at 1/0/1 in the copy, as 4 - 3 = 1.
      faults.Reflected(at + " frame position", frame->position, copied->position);
      faults.Same(at + " frame tail", frame->tail, copied->tail, "\"" + frame->tail + "\"",
                  "\"" + copied->tail + "\"");
    }
  }
  return {"position, " + Count(frames, "frame position", "frame positions") + ", " +
              Count(source.values.size(), "value", "values"),
          faults.take()};
}

// A light has no nested lists here, so the property table does the whole comparison and the
// summary is fixed text.
CopyCheck CheckLightCopy(const Plane& plane, const Light& source, const Light& copy) {
  Faults faults(plane);
  CheckProperties(faults, "", source, copy);
  return {"position, intensity, colour, range", faults.take()};
}

}  // namespace standin::render
