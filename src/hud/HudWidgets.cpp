/*
 * Builds the HUD's interface objects by composition: each builder creates a game object under its
 * parent, places its rectangle, then hangs an image, text or button on it. Rect and Stretch supply
 * the objects, AddImage and AddText dress an existing one, and Button and Label combine these. No
 * state is kept, and the parent is used unchecked, so it must not be null.
 */
#include "hud/HudWidgets.h"

#include <utility>

#include "engine/GameObject.h"
#include "engine/gfx/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace hud::widgets {

engine::GameObject* Rect(std::string name, engine::GameObject* parent, engine::Vector2 anchor,
                         engine::Vector2 position, engine::Vector2 size) {
  auto* go = engine::GameObject::Create(std::move(name), parent->GetTransform());
  go->AddComponent<engine::RectTransform>()->Place(anchor, position, size);
  return go;
}

engine::GameObject* Stretch(std::string name, engine::GameObject* parent) {
  auto* go = engine::GameObject::Create(std::move(name), parent->GetTransform());
  go->AddComponent<engine::RectTransform>()->Stretch();
  return go;
}

engine::Image* AddImage(engine::GameObject* go, engine::Color color, std::string_view sprite) {
  auto* image = go->AddComponent<engine::Image>();
  image->color = color;
  image->sprite = engine::Resources::LoadSprite(sprite);
  return image;
}

engine::Text* AddText(engine::GameObject* go, std::string text, int size, engine::TextAnchor align,
                      engine::Color color) {
  auto* label = go->AddComponent<engine::Text>();
  label->SetFontSize(size);
  label->SetText(std::move(text));
  label->alignment = align;
  label->color = color;
  // The text takes no pointer hits, so a caption lying over a button leaves the press to the image
  // beneath it.
  label->raycastTarget = false;
  return label;
}

engine::Button* Button(std::string name, engine::GameObject* parent, engine::Vector2 anchor,
                       engine::Vector2 position, engine::Vector2 size, std::string caption,
                       engine::Color color, int fontSize) {
  auto* go = Rect(std::move(name), parent, anchor, position, size);
  AddImage(go, color);
  auto* button = go->AddComponent<engine::Button>();
  // The caption sits on its own stretched child named "Text", so it follows the button's size and
  // stays apart from the image that gives the button its area.
  AddText(Stretch("Text", go), std::move(caption), fontSize);
  return button;
}

engine::Text* Label(std::string name, engine::GameObject* parent, std::string text, int size,
                    engine::TextAnchor align, engine::Color color) {
  return AddText(Stretch(std::move(name), parent), std::move(text), size, align, color);
}

}  // namespace hud::widgets
