// The stand-in host's level and editor state: plain data, no behaviour.
// Properties that the plug-in copies "unchanged" are held as Variants, so
// that they keep their automation type from scenario to result.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/variant.h"
#include "standin/model/property.h"
#include "standin/model/vec3.h"

namespace standin {

using host::Variant;

// One vertex reference of a surface with its per-position attributes.
struct SurfaceVertex {
  std::int32_t vertex = 0;  // index into the sector's vertices
  std::array<double, 2> uv{};
  Variant light = std::int32_t{0};  // GetVertexLight answers with this value
  std::array<double, 3> rgb{};

  // The attributes, each read and written by a pair of the surface's
  // methods that take the position first: GetVertexUV(position, u, v).
  static std::span<const Property<SurfaceVertex>> Properties() {
    static const Property<SurfaceVertex> rows[] = {
        {"UV", "GetVertexUV", "SetVertexUV", "uv", &SurfaceVertex::uv},
        {"light", "GetVertexLight", "SetVertexLight", "light", &SurfaceVertex::light, Copy::ToInt},
        {"RGB", "GetVertexRGB", "SetVertexRGB", "rgb", &SurfaceVertex::rgb},
    };
    return rows;
  }
};

struct Surface {
  std::array<std::int32_t, 3> flags{};
  std::array<std::int32_t, 3> geo_light_tex{};
  Variant material = std::string();
  Variant extra_light = 0.0;
  Variant tx_scale = 1.0;
  std::optional<Vec3> stored_normal;  // else computed from the vertices
  std::vector<SurfaceVertex> vertices;

  static std::span<const Property<Surface>> Properties() {
    static const Property<Surface> rows[] = {
        {"flags", "GetFlags", "SetFlags", "flags", &Surface::flags},
        {"GeoLightTex", "GetGeoLightTex", "SetGeoLightTex", "geo_light_tex",
         &Surface::geo_light_tex},
        {"material", "Material", "", "material", &Surface::material},
        {"extra light", "ExtraLight", "", "extra_light", &Surface::extra_light},
        {"texture scale", "TXScale", "", "tx_scale", &Surface::tx_scale},
    };
    return rows;
  }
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

  static std::span<const Property<Sector>> Properties() {
    static const Property<Sector> rows[] = {
        {"flags", "Flags", "", "flags", &Sector::flags},
        {"ambient", "Ambient", "", "ambient", &Sector::ambient},
        {"extra light", "ExtraLight", "", "extra_light", &Sector::extra_light},
        {"colour map", "ColorMap", "", "color_map", &Sector::color_map},
        {"tint", "GetTint", "SetTint", "tint", &Sector::tint},
        {"sound", "Sound", "", "sound", &Sector::sound},
        {"volume", "Volume", "", "volume", &Sector::volume},
        {"layer", "Layer", "", "layer", &Sector::layer},
    };
    return rows;
  }
};

struct Thing {
  Variant template_name = std::string();
  Vec3 position;
  Vec3 orient;
  Variant layer = std::int32_t{0};
  std::vector<std::pair<std::string, std::string>> values;  // name, text

  static std::span<const Property<Thing>> Properties() {
    static const Property<Thing> rows[] = {
        {"template", "Template", "", "template", &Thing::template_name},
        {"position", "GetXYZ", "SetXYZ", "position", &Thing::position, Copy::Reflected},
        {"orientation", "GetOrient", "SetOrient", "orient", &Thing::orient},
        {"layer", "Layer", "", "layer", &Thing::layer},
    };
    return rows;
  }
};

struct Light {
  Vec3 position;
  std::array<double, 2> intensity{};
  std::array<double, 3> rgb{};
  Variant range = 0.0;
  Variant flags = std::int32_t{0};
  Variant layer = std::int32_t{0};

  static std::span<const Property<Light>> Properties() {
    static const Property<Light> rows[] = {
        {"position", "GetXYZ", "SetXYZ", "position", &Light::position, Copy::Reflected},
        {"intensity", "GetIntensity", "SetIntensity", "intensity", &Light::intensity},
        {"RGB", "GetRGB", "SetRGB", "rgb", &Light::rgb},
        {"range", "Range", "", "range", &Light::range},
        {"flags", "Flags", "", "flags", &Light::flags},
        {"layer", "Layer", "", "layer", &Light::layer},
    };
    return rows;
  }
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

  // The state that the App's property members hold.
  static std::span<const Property<EditorState>> Properties() {
    static const Property<EditorState> rows[] = {
        {"version", "Version", "", "version", &EditorState::version, Copy::Same, ""},
        {"map mode", "MapMode", "", "map_mode", &EditorState::map_mode, Copy::Same, "i"},
    };
    return rows;
  }
  // The current objects, each an index, under "current" in the files. The
  // current surface has no property member: GetCurSF hands it out with its
  // sector and SetCurSF sets both.
  static std::span<const Property<EditorState>> Current() {
    static const Property<EditorState> rows[] = {
        {"sector", "CurSC", "", "sector", &EditorState::cur_sector, Copy::Same, ""},
        {"surface", "", "", "surface", &EditorState::cur_surface, Copy::Same, ""},
        {"thing", "CurTH", "", "thing", &EditorState::cur_thing, Copy::Same, "I"},
        {"light", "CurLT", "", "light", &EditorState::cur_light, Copy::Same, ""},
    };
    return rows;
  }
};

}  // namespace standin
