/*
 * Adds one helper to the HUD's builders: a decorative image on a child object of its own.
 */
#include "tasks/Widgets.h"

#include <utility>

#include "engine/GameObject.h"
#include "engine/ui/Image.h"

namespace tasks::widgets {

// `position` counts from the parent's centre, so {0, 0} is its middle.
engine::Image* Shape(std::string name, engine::GameObject* parent, engine::Vector2 position,
                     engine::Vector2 size, engine::Color color, std::string_view sprite) {
  auto* image =
      AddImage(Rect(std::move(name), parent, {0.5f, 0.5f}, position, size), color, sprite);
  image->raycastTarget = false;
  return image;
}

}  // namespace tasks::widgets
