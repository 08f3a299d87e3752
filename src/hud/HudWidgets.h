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

// Builders for the HUD's interface objects, in the look of the rest of the game: a rectangle
// placed in its parent, an image on it, a label. Positions are pixels from the anchor point (y
// up), sizes pixels.
namespace widgets {

engine::GameObject* Rect(std::string name, engine::GameObject* parent, engine::Vector2 anchor,
                         engine::Vector2 position, engine::Vector2 size);
// Fills the parent.
engine::GameObject* Stretch(std::string name, engine::GameObject* parent);
engine::Image* AddImage(engine::GameObject* go, engine::Color color,
                        std::string_view sprite = "Sprites/Shapes/RoundedRect");
engine::Text* AddText(engine::GameObject* go, std::string text, int size,
                      engine::TextAnchor align = engine::TextAnchor::MiddleCenter,
                      engine::Color color = engine::Color::White());
// A button of `color` with `caption` across it.
engine::Button* Button(std::string name, engine::GameObject* parent, engine::Vector2 anchor,
                       engine::Vector2 position, engine::Vector2 size, std::string caption,
                       engine::Color color, int fontSize = 28);
// A child "name" filling `parent` with the text.
engine::Text* Label(std::string name, engine::GameObject* parent, std::string text, int size,
                    engine::TextAnchor align = engine::TextAnchor::MiddleCenter,
                    engine::Color color = engine::Color::White());

}  // namespace widgets
}  // namespace hud
