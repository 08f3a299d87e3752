#pragma once

#include <string>
#include <string_view>

#include "engine/Math.h"
#include "engine/ui/Text.h"
#include "hud/HudWidgets.h"

namespace engine {
class Button;
class GameObject;
class Image;
}  // namespace engine

namespace tasks {

// Builders for the minigames' panels, in the look of the rest of the interface: the HUD's
// rectangles, images, labels and captioned buttons (pixels from an anchor of the parent, y up),
// plus decoration shapes and the minigames' shared colours.
namespace widgets {

using hud::widgets::AddImage;
using hud::widgets::AddText;
using hud::widgets::Button;
using hud::widgets::Rect;
using hud::widgets::Stretch;

// A shape image of its own on a new child (raycasts off: decoration).
engine::Image* Shape(std::string name, engine::GameObject* parent, engine::Vector2 position,
                     engine::Vector2 size, engine::Color color,
                     std::string_view sprite = "Sprites/Shapes/Rect");

// The colours the minigames share.
inline constexpr engine::Color kPanel{0.13f, 0.15f, 0.21f, 1};
inline constexpr engine::Color kPanelRim{0.42f, 0.47f, 0.58f, 1};
inline constexpr engine::Color kInset{0.07f, 0.08f, 0.12f, 1};
inline constexpr engine::Color kTitle{0.85f, 0.88f, 0.98f, 1};

}  // namespace widgets
}  // namespace tasks
