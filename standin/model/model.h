// The stand-in host's level and editor state: plain data, no behaviour.
// Properties that the plug-in copies "unchanged" are held as Variants, so
// that they keep their automation type from scenario to result.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/variant.h"

namespace standin {

using host::Variant;

struct Vec3 {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// One vertex reference of a surface with its per-position attributes.
struct SurfaceVertex {
  std::int32_t vertex = 0;          // index into the sector's vertices
  double u = 0, v = 0;              // UV pair
  Variant light = std::int32_t{0};  // GetVertexLight answers with this value
  double r = 0, g = 0, b = 0;       // RGB triple
};

struct Surface {
  std::array<std::int32_t, 3> flags{};
  std::array<std::int32_t, 3> geo_light_tex{};
  Variant material = std::string();
  Variant extra_light = 0.0;
  Variant tx_scale = 1.0;
  std::optional<Vec3> stored_normal;  // else computed from the vertices
  std::vector<SurfaceVertex> vertices;
};

struct Sector {
  Variant flags = std::int32_t{0};
  Variant ambient = 0.0;
  Variant extra_light = 0.0;
  Variant color_map = std::string();
  std::array<double, 3> tint{};
  Variant sound = std::string();
  Variant volume = 0.0;
  Variant layer = std::int32_t{0};
  std::vector<Vec3> vertices;
  std::vector<Surface> surfaces;
};

struct Thing {
  Variant template_name = std::string();
  Vec3 position;
  Vec3 orient;
  Variant layer = std::int32_t{0};
  std::vector<std::pair<std::string, std::string>> values;  // name, text
};

struct Light {
  Vec3 position;
  std::array<double, 2> intensity{};
  std::array<double, 3> rgb{};
  Variant range = 0.0;
  Variant flags = std::int32_t{0};
  Variant layer = std::int32_t{0};
};

struct Level {
  std::vector<Sector> sectors;
  std::vector<Thing> things;
  std::vector<Light> lights;
};

// One SaveUndoFor... call: the kind ("sector", "thing", "light"), the index
// and the constant arguments as passed.
struct UndoRecord {
  std::string kind;
  std::int32_t index = 0;
  std::vector<std::int32_t> args;
};

struct UndoGroup {
  std::string name;  // as given to StartUndo; "" for records made outside a group
  std::vector<UndoRecord> records;
};

inline constexpr int kSelectionKinds = 7;  // Sector 0 ... Frame 6

struct EditorState {
  Variant version = 1.0;
  Variant map_mode = std::int32_t{0};
  std::int32_t cur_sector = 0;
  std::int32_t cur_surface = 0;
  std::int32_t cur_thing = 0;
  std::int32_t cur_light = 0;
  // Multi-selection of each kind (MapModeCode order), in selection order;
  // GetSelectedSC/TH/LT(i) answer with entry i of kinds 0, 3 and 5.
  std::array<std::vector<std::int32_t>, kSelectionKinds> multi_selected;
  std::vector<UndoGroup> undo;
  std::vector<std::pair<std::int32_t, std::int32_t>> keys_sent;
};

}  // namespace standin
