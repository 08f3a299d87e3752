/*
 * Makes objects that carry a canvas with a given draw order, and splits joined station names into
 * words for labels.
 */
#include "hud/ViewKit.h"

#include <cctype>
#include <utility>

#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace hud::kit {

engine::GameObject* Canvas(std::string name, int sortingOrder) {
  auto* go = engine::GameObject::Create(std::move(name));
  go->AddComponent<engine::RectTransform>();
  go->AddComponent<engine::Canvas>()->sortingOrder = sortingOrder;
  return go;
}

std::string Spaced(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // Only a lower-case letter followed by a capital is split: "MedBay" gives "Med Bay", while
    // "HQRoom" and "Bay2Hall" stay whole.
    if (i > 0 && std::isupper(c) && std::islower(static_cast<unsigned char>(name[i - 1]))) {
      out += ' ';
    }
    out += name[i];
  }
  return out;
}

}  // namespace hud::kit
