/*
 * Checks selectors against one table of kinds, which also supplies the list of names for messages.
 * A bare kind name is accepted first; otherwise the text before the bracket must be a kind and the
 * text inside must hold that kind's number of indices. Only the form is checked, not whether such
 * an object exists.
 */
#include "standin/model/kinds.h"

#include <cctype>

namespace standin {
namespace {

// Every kind: its name and the indices of one object's label ("Sector[2]":
// 1, "Surface[2,0]": 2; none for the one App and Level).
struct Kind {
  std::string_view name;
  int indices;
};

constexpr Kind kKinds[] = {
    {"App", 0}, {"Level", 0}, {"Sector", 1}, {"Surface", 2}, {"Thing", 1}, {"Light", 1},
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
    // Refuses an empty number, as in "2," or ",0", and more than nine digits, which keeps each
    // index within 32 bits.
    if (i == start || i - start > 9) return false;
    ++numbers;
    if (i == text.size()) return numbers == count;
    if (text[i] != ',') return false;
    ++i;
  }
}

}  // namespace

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
  // The checks above ensure both brackets, so the length cannot wrap: "Sector[2]" has 9 characters
  // and open 6, leaving 1, the "2".
  const std::string_view inside = selector.substr(open + 1, selector.size() - open - 2);
  if (!IsIndexList(inside, found->indices)) return false;
  kind = found->name;
  return true;
}

}  // namespace standin
