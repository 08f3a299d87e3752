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

namespace hud {

// Builders for the HUD's own views (the map, the camera view), in the look of the scenes' other
// panels: a rectangle placed in its parent, an image on it, a label, a captioned button.
// Positions are pixels from the anchor point (y up), sizes pixels.
namespace kit {

engine::GameObject* Canvas(std::string name, int sortingOrder);
using widgets::AddImage;
using widgets::AddText;
using widgets::Button;
using widgets::Rect;
using widgets::Stretch;
// A station name as people read it: "ControlRoom" reads "Control Room".
std::string Spaced(const std::string& name);

}  // namespace kit
}  // namespace hud
