#include "plugin/vok_plugins.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "host/auto_object.h"
#include "host/convert.h"
#include "host/variant.h"
#include "platform/ascii_case.h"
#include "platform/error.h"
#include "platform/fpu.h"
#include "platform/message_box.h"
#include "platform/number_text.h"

using host::AutoObject;
using host::ByRef;
using host::CompareWithFixed;
using host::CompareWithInt;
using host::LastIndex;
using host::ToInt;

host::AutoObject HostApp;
Plane MirrorPlane;

namespace {

// The oldest host version that works with us, 0.85, in units of 0.0001.
constexpr std::int64_t kOldestVersion = 8500;

// The indices 0, 1, ..., last in increasing order; none when last is
// negative. Counted in 64 bits so that last may be the largest int.
// (A counter of our own: clang's fuzzer build cannot use the standard
// library's iota view.)
class UpTo {
 public:
  explicit UpTo(std::int32_t last) : end_(std::max<std::int64_t>(0, std::int64_t{last} + 1)) {}

  struct Iterator {
    std::int64_t i;
    std::int32_t operator*() const { return static_cast<std::int32_t>(i); }
    Iterator& operator++() { return ++i, *this; }
    bool operator!=(const Iterator& other) const { return i != other.i; }
  };
  Iterator begin() const { return {0}; }
  Iterator end() const { return {end_}; }

 private:
  std::int64_t end_;
};

void ShowMessage(const char* text) {
  platform::ShowMessageBox("Twinfold", text, platform::kMbOk | platform::kMbIconWarning);
}

bool Equals(const host::Variant& value, std::int32_t constant) {
  return CompareWithInt(value, constant) == 0;
}

// One row of the walk: a kind of object that can be mirrored.
struct MirrorKind {
  std::int32_t code;            // MapModeCode of the kind
  const char* selected_member;  // its multi-selection, by position
  const char* current_member;   // its current object
  void (*operation)(std::int32_t index);
};

// Walked in this order: sectors, things, lights.
const MirrorKind kMirrorKinds[] = {
    {MapModeCode::Sector, "GetSelectedSC", "CurSC", MirrorSector},
    {MapModeCode::Thing, "GetSelectedTH", "CurTH", MirrorThing},
    {MapModeCode::Light, "GetSelectedLT", "CurLT", MirrorLight},
};

// Mirrors the multi-selected objects of one kind, or else, when the host's
// mode at this moment is that kind, its current object.
void MirrorObjectsOf(const MirrorKind& kind) {
  if (CompareWithInt(HostApp.call("NMultiSelected", kind.code), 0) > 0) {
    const std::int32_t last = LastIndex(HostApp.call("NMultiSelected", kind.code));
    for (std::int32_t i : UpTo(last)) {
      kind.operation(ToInt(HostApp.call(kind.selected_member, i)));
    }
  } else if (Equals(HostApp.read("MapMode"), kind.code)) {
    kind.operation(ToInt(HostApp.read(kind.current_member)));
  }
}

}  // namespace

void RunPlugin() {
  try {
    HostApp = host::CreateObject("VOK.App");
  } catch (...) {
    ShowMessage("START VOK (v8.5+) BEFORE USE.");
    return;
  }

  if (CompareWithFixed(HostApp.read("Version"), kOldestVersion) < 0) {
    ShowMessage("REQUIRES VOK VERSION 8.5 OR HIGHER.");
    return;
  }

  // With nothing multi-selected, the mode decides what there is to mirror.
  if (Equals(HostApp.call("NMultiSelected", MapModeCode::Sector), 0) &&
      Equals(HostApp.call("NMultiSelected", MapModeCode::Thing), 0) &&
      Equals(HostApp.call("NMultiSelected", MapModeCode::Light), 0)) {
    if (Equals(HostApp.read("MapMode"), MapModeCode::Surface)) {
      ShowMessage("CANNOT MIRROR IN SURFACE MODE, TRY SECTOR MODE.");
      return;
    }
    if (Equals(HostApp.read("MapMode"), MapModeCode::Vertex)) {
      ShowMessage("CANNOT MIRROR IN VERTEX MODE, TRY SECTOR MODE.");
      return;
    }
    if (Equals(HostApp.read("MapMode"), MapModeCode::Edge)) {
      ShowMessage("CANNOT MIRROR IN EDGE MODE, TRY SECTOR MODE.");
      return;
    }
    if (Equals(HostApp.read("MapMode"), MapModeCode::Frame)) {
      ShowMessage("CANNOT MIRROR IN FRAME MODE, TRY THING MODE.");
      return;
    }
  }

  MirrorSelection();
  ShowMessage("TWINFOLD HAS FINISHED.");
}

void MirrorSelection() {
  // The plane: the first vertex and the normal of the current surface.
  std::int32_t sector_index = 0;
  std::int32_t surface_index = 0;
  HostApp.perform("GetCurSF", ByRef(sector_index), ByRef(surface_index));
  AutoObject sector = HostApp.read("Level").call("GetSector", ByRef(sector_index));
  AutoObject surface =
      HostApp.read("Level").call("GetSurface", ByRef(sector_index), ByRef(surface_index));
  std::int32_t vertex_index = ToInt(surface.call("GetVertex", 0));
  sector.perform("GetVertex", ByRef(vertex_index), ByRef(MirrorPlane.PlanePoint.x),
                 ByRef(MirrorPlane.PlanePoint.y), ByRef(MirrorPlane.PlanePoint.z));
  surface.perform("GetNormal", ByRef(MirrorPlane.PlaneNormal.x), ByRef(MirrorPlane.PlaneNormal.y),
                  ByRef(MirrorPlane.PlaneNormal.z));

  HostApp.perform("StartUndo", "Twinfold");

  for (const MirrorKind& kind : kMirrorKinds) {
    MirrorObjectsOf(kind);
  }

  for (std::int32_t kind = MapModeCode::Sector; kind <= MapModeCode::Frame; ++kind) {
    HostApp.perform("ClearMultiselection", kind);
  }
}

void ReflectPoint(double& x, double& y, double& z) {
  const Point3& p = MirrorPlane.PlanePoint;
  const Point3& n = MirrorPlane.PlaneNormal;
  // The flags are read after each step, so that a fault is reported as the
  // step that raised it, not as what a later step made of its result. The
  // results are stored in volatile doubles so that each is in hand before
  // the flags are read.
  platform::CheckedFpu fpu;
  // The distance along the normal, in extended precision, kept as a double.
  const volatile double d = static_cast<double>(
      ((static_cast<long double>(x) - p.x) * n.x + (static_cast<long double>(y) - p.y) * n.y) +
      (static_cast<long double>(z) - p.z) * n.z);
  fpu.Check();
  // Each coordinate in extended precision, rounded once to a double.
  const volatile double new_x = static_cast<double>(x - (static_cast<long double>(n.x) * 2) * d);
  const volatile double new_y = static_cast<double>(y - (static_cast<long double>(n.y) * 2) * d);
  const volatile double new_z = static_cast<double>(z - (static_cast<long double>(n.z) * 2) * d);
  fpu.Check();
  x = new_x;
  y = new_y;
  z = new_z;
}

// Sectors

void MirrorSector(std::int32_t index) {
  // One set of transfer variables for the whole operation: an output that
  // the host leaves unwritten keeps the value of the call before.
  double x = 0.0, y = 0.0, z = 0.0;
  double tint_r = 0.0, tint_g = 0.0, tint_b = 0.0;
  std::int32_t flags_1 = 0, flags_2 = 0, flags_3 = 0;
  std::int32_t geo = 0, light = 0, tex = 0;
  double u = 0.0, v = 0.0;
  double r = 0.0, g = 0.0, b = 0.0;
  std::int32_t vertex = 0;
  std::int32_t vertex_light = 0;

  HostApp.write("MapMode", MapModeCode::Sector);
  AutoObject source = HostApp.read("Level").call("GetSector", ByRef(index));
  std::int32_t copy_index = ToInt(HostApp.read("Level").read("AddSector"));
  HostApp.perform("SaveUndoForSector", ByRef(copy_index), 1, 3);
  AutoObject copy = HostApp.read("Level").call("GetSector", ByRef(copy_index));

  copy.write("Flags", source.read("Flags"));
  copy.write("Ambient", source.read("Ambient"));
  copy.write("ExtraLight", source.read("ExtraLight"));
  copy.write("ColorMap", source.read("ColorMap"));
  source.perform("GetTint", ByRef(tint_r), ByRef(tint_g), ByRef(tint_b));
  copy.perform("SetTint", ByRef(tint_r), ByRef(tint_g), ByRef(tint_b));
  copy.write("Sound", source.read("Sound"));
  copy.write("Volume", source.read("Volume"));
  copy.write("Layer", source.read("Layer"));

  // The copy starts with no vertices, so its vertex k mirrors the source's k.
  const std::int32_t last_vertex = LastIndex(source.read("NVertices"));
  for (std::int32_t i : UpTo(last_vertex)) {
    source.perform("GetVertex", i, ByRef(x), ByRef(y), ByRef(z));
    ReflectPoint(x, y, z);
    copy.perform("AddVertex", ByRef(x), ByRef(y), ByRef(z));
  }
  copy.perform("Update");
  HostApp.write("MapMode", MapModeCode::Surface);

  const std::int32_t last_surface = LastIndex(source.read("NSurfaces"));
  for (std::int32_t s : UpTo(last_surface)) {
    AutoObject source_surface = source.call("GetSurface", s);
    std::int32_t new_index = ToInt(copy.read("AddSurface"));
    AutoObject new_surface = copy.call("GetSurface", ByRef(new_index));

    source_surface.perform("GetFlags", ByRef(flags_1), ByRef(flags_2), ByRef(flags_3));
    new_surface.perform("SetFlags", ByRef(flags_1), ByRef(flags_2), ByRef(flags_3));
    source_surface.perform("GetGeoLightTex", ByRef(geo), ByRef(light), ByRef(tex));
    new_surface.perform("SetGeoLightTex", ByRef(geo), ByRef(light), ByRef(tex));
    new_surface.write("Material", source_surface.read("Material"));
    new_surface.write("ExtraLight", source_surface.read("ExtraLight"));
    new_surface.write("TXScale", source_surface.read("TXScale"));

    // The mirror image turns every polygon over: the references go in
    // reverse order, while the attributes of each position stay in place.
    const std::int32_t last_position = LastIndex(source_surface.read("NVertices"));
    for (std::int32_t i : UpTo(last_position)) {
      vertex = ToInt(source_surface.call("GetVertex", last_position - i));
      new_surface.perform("InsertVertex", i, ByRef(vertex));
      source_surface.perform("GetVertexUV", i, ByRef(u), ByRef(v));
      new_surface.perform("SetVertexUV", i, ByRef(u), ByRef(v));
      vertex_light = ToInt(source_surface.call("GetVertexLight", i));
      new_surface.perform("SetVertexLight", i, ByRef(vertex_light));
      source_surface.perform("GetVertexRGB", i, ByRef(r), ByRef(g), ByRef(b));
      new_surface.perform("SetVertexRGB", i, ByRef(r), ByRef(g), ByRef(b));
    }
    new_surface.perform("Update");
    HostApp.perform("SetCurSF", ByRef(copy_index), ByRef(new_index));
    HostApp.perform("SendKey", 0, 65);
  }
  copy.perform("Update");
}

// Lights

void MirrorLight(std::int32_t index) {
  // `index` names the source light, then, from AddLight on, the copy.
  HostApp.write("MapMode", MapModeCode::Light);
  AutoObject source = HostApp.read("Level").call("GetLight", ByRef(index));
  index = ToInt(HostApp.read("Level").read("AddLight"));
  HostApp.perform("SaveUndoForLight", ByRef(index), 1);
  AutoObject copy = HostApp.read("Level").call("GetLight", ByRef(index));

  double x = 0.0, y = 0.0, z = 0.0;
  source.perform("GetXYZ", ByRef(x), ByRef(y), ByRef(z));
  ReflectPoint(x, y, z);
  copy.perform("SetXYZ", ByRef(x), ByRef(y), ByRef(z));
  double intensity_1 = 0.0, intensity_2 = 0.0;
  source.perform("GetIntensity", ByRef(intensity_1), ByRef(intensity_2));
  copy.perform("SetIntensity", ByRef(intensity_1), ByRef(intensity_2));
  double r = 0.0, g = 0.0, b = 0.0;
  source.perform("GetRGB", ByRef(r), ByRef(g), ByRef(b));
  copy.perform("SetRGB", ByRef(r), ByRef(g), ByRef(b));
  copy.write("Range", source.read("Range"));
  copy.write("Flags", source.read("Flags"));
  copy.write("Layer", source.read("Layer"));
  copy.perform("Update");
}

// Things

namespace {

// A value is a frame value when its name, with the letters A to Z folded to
// a to z and every other character kept, is "frame".
bool IsFrameValueName(std::string_view name) {
  return platform::SameIgnoringAsciiCase(name, "frame");
}

// The text strictly between the delimiters at `open` and `close`.
std::string_view Field(std::string_view text, std::size_t open, std::size_t close) {
  return text.substr(open + 1, close - open - 1);
}

}  // namespace

void MirrorThing(std::int32_t index) {
  // `index` names the source thing, then, from AddThing on, the copy.
  double x = 0.0, y = 0.0, z = 0.0;
  double orient_1 = 0.0, orient_2 = 0.0, orient_3 = 0.0;
  std::string name, text;
  std::string FrameTail;

  HostApp.write("MapMode", MapModeCode::Thing);
  AutoObject source = HostApp.read("Level").call("GetThing", ByRef(index));
  index = ToInt(HostApp.read("Level").read("AddThing"));
  HostApp.perform("SaveUndoForThing", ByRef(index), 1);
  AutoObject copy = HostApp.read("Level").call("GetThing", ByRef(index));

  copy.write("Template", source.read("Template"));
  source.perform("GetXYZ", ByRef(x), ByRef(y), ByRef(z));
  ReflectPoint(x, y, z);
  copy.perform("SetXYZ", ByRef(x), ByRef(y), ByRef(z));
  source.perform("GetOrient", ByRef(orient_1), ByRef(orient_2), ByRef(orient_3));
  copy.perform("SetOrient", ByRef(orient_1), ByRef(orient_2), ByRef(orient_3));
  copy.write("Layer", source.read("Layer"));

  if (CompareWithInt(source.read("NValues"), 0) > 0) {
    const std::int32_t last_value = LastIndex(source.read("NValues"));
    for (std::int32_t i : UpTo(last_value)) {
      source.perform("GetValue", i, ByRef(name), ByRef(text));
      // A frame value carries a position of its own; a frame text that
      // lacks a delimiter has none to reflect and is copied as it is.
      if (IsFrameValueName(name) && ParseFrameValue(text, x, y, z, FrameTail)) {
        ReflectPoint(x, y, z);
        std::string mirrored(1, '(');
        mirrored += platform::DoubleToText(x) + "/" + platform::DoubleToText(y) + "/" +
                    platform::DoubleToText(z) + FrameTail;
        text = std::move(mirrored);
      }
      copy.perform("AddValue", ByRef(name), ByRef(text));
    }
  }

  copy.perform("Update");
  HostApp.write("CurTH", ByRef(index));
  HostApp.perform("SendKey", 2, 65);
}

// The text reads: lead-in "(" x "/" y "/" z ":" tail. Each delimiter is the
// first of its character after the one before; the lead-in is dropped and
// the tail keeps its ":". All four are found before any field is converted,
// so that an incomplete text leaves every output as it was.
bool ParseFrameValue(const std::string& text, double& x, double& y, double& z,
                     std::string& FrameTail) {
  constexpr std::size_t npos = std::string::npos;
  const std::size_t open = text.find('(');
  if (open == npos) return false;
  const std::size_t first_slash = text.find('/', open + 1);
  if (first_slash == npos) return false;
  const std::size_t second_slash = text.find('/', first_slash + 1);
  if (second_slash == npos) return false;
  const std::size_t colon = text.find(':', second_slash + 1);
  if (colon == npos) return false;

  x = platform::TextToDouble(Field(text, open, first_slash));
  y = platform::TextToDouble(Field(text, first_slash, second_slash));
  z = platform::TextToDouble(Field(text, second_slash, colon));
  FrameTail = text.substr(colon);
  return true;
}
