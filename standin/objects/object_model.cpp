#include "standin/objects/object_model.h"

#include <cctype>

#include "standin/objects/app_object.h"
#include "standin/objects/level_object.h"
#include "standin/objects/light_object.h"
#include "standin/objects/sector_object.h"
#include "standin/objects/surface_object.h"
#include "standin/objects/thing_object.h"

namespace standin {
namespace {

template <class Object>
bool InTable(std::string_view member) {
  for (const auto& m : Object::Members())
    if (m.name == member) return true;
  return false;
}

// Every kind: its name, the indices of one object's label ("Sector[2]": 1,
// "Surface[2,0]": 2; none for the one App and Level) and its member table.
struct Kind {
  std::string_view name;
  int indices;
  bool (*has_member)(std::string_view member);
};

constexpr Kind kKinds[] = {
    {"App", 0, InTable<AppObject>},       {"Level", 0, InTable<LevelObject>},
    {"Sector", 1, InTable<SectorObject>}, {"Surface", 2, InTable<SurfaceObject>},
    {"Thing", 1, InTable<ThingObject>},   {"Light", 1, InTable<LightObject>},
};

const Kind* FindKind(std::string_view name) {
  for (const Kind& kind : kKinds)
    if (kind.name == name) return &kind;
  return nullptr;
}

// "2" or "2,0": `count` non-negative decimal integers separated by commas.
bool IsIndexList(std::string_view text, int count) {
  int numbers = 0;
  std::size_t i = 0;
  while (true) {
    const std::size_t start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i == start || i - start > 9) return false;
    ++numbers;
    if (i == text.size()) return numbers == count;
    if (text[i] != ',') return false;
    ++i;
  }
}

}  // namespace

bool HasMember(std::string_view kind, std::string_view member) {
  const Kind* found = FindKind(kind);
  return found && found->has_member(member);
}

std::string ObjectKindNames() {
  std::string names;
  for (const Kind& kind : kKinds) names += (names.empty() ? "" : ", ") + std::string(kind.name);
  return names;
}

bool ParseObjectSelector(std::string_view selector, std::string& kind) {
  if (const Kind* found = FindKind(selector)) {
    kind = found->name;
    return true;
  }
  const std::size_t open = selector.find('[');
  if (open == std::string_view::npos || selector.empty() || selector.back() != ']') return false;
  const Kind* found = FindKind(selector.substr(0, open));
  if (!found || found->indices == 0) return false;
  const std::string_view inside = selector.substr(open + 1, selector.size() - open - 2);
  if (!IsIndexList(inside, found->indices)) return false;
  kind = found->name;
  return true;
}

}  // namespace standin
