#pragma once

#include <string>
#include <string_view>

#include "engine/Math.h"
#include "engine/ui/Text.h"

namespace engine {
class Button;
class GameObject;
class Image;
class InputField;
}  // namespace engine

namespace ui {

// Builders for the interface objects of the scenes: a rectangle placed in its parent, an image
// on it, a label, a button with a caption and an input field with its text and placeholder.
// Positions are pixels from the anchor point (y up), sizes pixels.
class UiFactory {
 public:
  static engine::GameObject* Canvas(std::string name, int sortingOrder);
  static engine::GameObject* Rect(std::string name, engine::GameObject* parent,
                                  engine::Vector2 anchor, engine::Vector2 position,
                                  engine::Vector2 size);
  // Fills the parent.
  static engine::GameObject* Stretch(std::string name, engine::GameObject* parent);
  static engine::Image* AddImage(engine::GameObject* go, engine::Color color,
                                 std::string_view sprite = "Sprites/Shapes/RoundedRect");
  static engine::Text* AddText(engine::GameObject* go, std::string text, int size,
                               engine::TextAnchor align = engine::TextAnchor::MiddleCenter,
                               engine::Color color = engine::Color::White());
  // A child "name" filling `parent` with the text.
  static engine::Text* Label(std::string name, engine::GameObject* parent, std::string text,
                             int size, engine::TextAnchor align = engine::TextAnchor::MiddleCenter,
                             engine::Color color = engine::Color::White());
  static engine::Button* Button(std::string name, engine::GameObject* parent,
                                engine::Vector2 anchor, engine::Vector2 position,
                                engine::Vector2 size, std::string caption, engine::Color color,
                                int fontSize = 28);
  static engine::InputField* Input(std::string name, engine::GameObject* parent,
                                   engine::Vector2 anchor, engine::Vector2 position,
                                   engine::Vector2 size, std::string placeholder, int fontSize);
};

}  // namespace ui
