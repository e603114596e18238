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
  if (kind == "App") return InTable<AppObject>(member);
  if (kind == "Level") return InTable<LevelObject>(member);
  if (kind == "Sector") return InTable<SectorObject>(member);
  if (kind == "Surface") return InTable<SurfaceObject>(member);
  if (kind == "Thing") return InTable<ThingObject>(member);
  if (kind == "Light") return InTable<LightObject>(member);
  return false;
}

bool ParseObjectSelector(std::string_view selector, std::string& kind) {
  for (std::string_view k : {"App", "Level", "Sector", "Surface", "Thing", "Light"}) {
    if (selector == k) {
      kind = k;
      return true;
    }
  }
  const std::size_t open = selector.find('[');
  if (open == std::string_view::npos || selector.empty() || selector.back() != ']') return false;
  const std::string_view name = selector.substr(0, open);
  const std::string_view inside = selector.substr(open + 1, selector.size() - open - 2);
  const int indices = name == "Surface" ? 2 : 1;
  if (name != "Sector" && name != "Surface" && name != "Thing" && name != "Light") return false;
  if (!IsIndexList(inside, indices)) return false;
  kind = name;
  return true;
}

}  // namespace standin
