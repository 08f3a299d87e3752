/*
 * Keeps one shared list of names in which a name's position is its index. Entries are only
 * appended, so an index stays valid, and adding a known name returns its existing one.
 */
#include "engine/gfx/SortingLayers.h"

#include <algorithm>

namespace engine {

namespace {
std::vector<std::string>& List() {
  static std::vector<std::string> names{"Default"};
  return names;
}
}  // namespace

int SortingLayers::Add(std::string_view name) {
  auto& l = List();
  const auto it = std::find(l.begin(), l.end(), name);
  if (it != l.end()) return static_cast<int>(it - l.begin());
  l.emplace_back(name);
  return static_cast<int>(l.size()) - 1;
}

int SortingLayers::IndexOf(std::string_view name) {
  const auto& l = List();
  const auto it = std::find(l.begin(), l.end(), name);
  // Unknown names fall back to 0, the Default entry.
  return it == l.end() ? 0 : static_cast<int>(it - l.begin());
}

const std::vector<std::string>& SortingLayers::Names() { return List(); }

}  // namespace engine
