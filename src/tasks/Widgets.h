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

namespace tasks {

// Builders for the minigames' panels, in the look of the rest of the interface: rectangles
// placed from an anchor of their parent (pixels, y up), shape images, labels and buttons with a
// caption. The minigames sit below the scenes, so they build their own pieces here.
namespace widgets {

engine::GameObject* Rect(std::string name, engine::GameObject* parent, engine::Vector2 anchor,
                         engine::Vector2 position, engine::Vector2 size);
engine::GameObject* Stretch(std::string name, engine::GameObject* parent);
engine::Image* AddImage(engine::GameObject* go, engine::Color color,
                        std::string_view sprite = "Sprites/Shapes/RoundedRect");
engine::Text* AddText(engine::GameObject* go, std::string text, int size,
                      engine::TextAnchor align = engine::TextAnchor::MiddleCenter,
                      engine::Color color = engine::Color::White());
// A shape image of its own on a new child (raycasts off: decoration).
engine::Image* Shape(std::string name, engine::GameObject* parent, engine::Vector2 position,
                     engine::Vector2 size, engine::Color color,
                     std::string_view sprite = "Sprites/Shapes/Rect");
engine::Button* Button(std::string name, engine::GameObject* parent, engine::Vector2 anchor,
                       engine::Vector2 position, engine::Vector2 size, std::string caption,
                       engine::Color color, int fontSize = 28);

// The colours the minigames share.
inline constexpr engine::Color kPanel{0.13f, 0.15f, 0.21f, 1};
inline constexpr engine::Color kPanelRim{0.42f, 0.47f, 0.58f, 1};
inline constexpr engine::Color kInset{0.07f, 0.08f, 0.12f, 1};
inline constexpr engine::Color kTitle{0.85f, 0.88f, 0.98f, 1};

}  // namespace widgets
}  // namespace tasks
