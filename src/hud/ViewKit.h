#pragma once

#include <string>
#include <string_view>

#include "engine/Math.h"
#include "engine/ui/Text.h"

namespace engine {
class Button;
class GameObject;
class Image;
}  // namespace engine

namespace hud {

// Builders for the HUD's own views (the map, the camera view), in the look of the scenes' other
// panels: a rectangle placed in its parent, an image on it, a label, a captioned button.
// Positions are pixels from the anchor point (y up), sizes pixels.
namespace kit {

engine::GameObject* Canvas(std::string name, int sortingOrder);
engine::GameObject* Rect(std::string name, engine::GameObject* parent, engine::Vector2 anchor,
                         engine::Vector2 position, engine::Vector2 size);
engine::GameObject* Stretch(std::string name, engine::GameObject* parent);
engine::Image* AddImage(engine::GameObject* go, engine::Color color,
                        std::string_view sprite = "Sprites/Shapes/RoundedRect");
engine::Text* AddText(engine::GameObject* go, std::string text, int size,
                      engine::TextAnchor align = engine::TextAnchor::MiddleCenter,
                      engine::Color color = engine::Color::White());
engine::Button* Button(std::string name, engine::GameObject* parent, engine::Vector2 anchor,
                       engine::Vector2 position, engine::Vector2 size, std::string caption,
                       engine::Color color, int fontSize);
// A station name as people read it: "ControlRoom" reads "Control Room".
std::string Spaced(const std::string& name);

}  // namespace kit
}  // namespace hud
