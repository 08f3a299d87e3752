/*
 * Builds interface objects in code, so that views need only names, anchors, sizes and colours.
 * Small helpers make a placed or stretched object and put an image or text on it; the button and
 * input field are composed from these. The returned pointers lead to objects already attached to
 * their parent, ready for the caller to adjust.
 */
#include "ui/UiFactory.h"

#include <utility>

#include "engine/GameObject.h"
#include "engine/gfx/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"

namespace ui {

engine::GameObject* UiFactory::Canvas(std::string name, int sortingOrder) {
  auto* go = engine::GameObject::Create(std::move(name));
  go->AddComponent<engine::RectTransform>();
  // Higher orders draw on top: the sabotage overlay at 5 lies under the match canvas at 10.
  go->AddComponent<engine::Canvas>()->sortingOrder = sortingOrder;
  return go;
}

engine::GameObject* UiFactory::Rect(std::string name, engine::GameObject* parent,
                                    engine::Vector2 anchor, engine::Vector2 position,
                                    engine::Vector2 size) {
  // The parent is dereferenced unchecked, so it must not be null; an object without a parent comes
  // from Canvas.
  auto* go = engine::GameObject::Create(std::move(name), parent->GetTransform());
  go->AddComponent<engine::RectTransform>()->Place(anchor, position, size);
  return go;
}

engine::GameObject* UiFactory::Stretch(std::string name, engine::GameObject* parent) {
  auto* go = engine::GameObject::Create(std::move(name), parent->GetTransform());
  go->AddComponent<engine::RectTransform>()->Stretch();
  return go;
}

engine::Image* UiFactory::AddImage(engine::GameObject* go, engine::Color color,
                                   std::string_view sprite) {
  auto* image = go->AddComponent<engine::Image>();
  image->color = color;
  image->sprite = engine::Resources::LoadSprite(sprite);
  return image;
}

engine::Text* UiFactory::Label(std::string name, engine::GameObject* parent, std::string text,
                               int size, engine::TextAnchor align, engine::Color color) {
  // The text gets a stretched child of its own, which leaves the parent free to carry an image;
  // AddText puts it on the given object itself.
  return AddText(Stretch(std::move(name), parent), std::move(text), size, align, color);
}

engine::Text* UiFactory::AddText(engine::GameObject* go, std::string text, int size,
                                 engine::TextAnchor align, engine::Color color) {
  auto* label = go->AddComponent<engine::Text>();
  label->SetFontSize(size);
  label->SetText(std::move(text));
  label->alignment = align;
  label->color = color;
  // Text takes no pointer hits, so a click on a caption reaches the button beneath it.
  label->raycastTarget = false;
  return label;
}

engine::Button* UiFactory::Button(std::string name, engine::GameObject* parent,
                                  engine::Vector2 anchor, engine::Vector2 position,
                                  engine::Vector2 size, std::string caption, engine::Color color,
                                  int fontSize) {
  auto* go = Rect(std::move(name), parent, anchor, position, size);
  AddImage(go, color);
  auto* button = go->AddComponent<engine::Button>();
  Label("Text", go, std::move(caption), fontSize);
  return button;
}

engine::InputField* UiFactory::Input(std::string name, engine::GameObject* parent,
                                     engine::Vector2 anchor, engine::Vector2 position,
                                     engine::Vector2 size, std::string placeholder, int fontSize) {
  auto* go = Rect(std::move(name), parent, anchor, position, size);
  // The field's own image is its frame, lit while it has the focus; the light fill sits inside.
  auto* frame = AddImage(go, {0.55f, 0.58f, 0.66f, 1});
  auto* fill = Stretch("Fill", go);
  // Replaces the full stretch with one that has a margin of 3, so the frame's image stays visible
  // as a rim around the fill.
  fill->GetComponent<engine::RectTransform>()->Stretch(3);
  // Without this the fill would catch the clicks meant for the field's own object.
  AddImage(fill, {0.93f, 0.94f, 0.97f, 1})->raycastTarget = false;
  auto* field = go->AddComponent<engine::InputField>();
  field->focusFrame = frame;
  field->focusColor = {0.25f, 0.6f, 1.0f, 1};
  // Text, placeholder and caret are created after the fill, since later siblings draw over earlier
  // ones.
  field->textComponent =
      Label("Text", go, "", fontSize, engine::TextAnchor::MiddleCenter, {0.08f, 0.09f, 0.14f, 1});
  field->placeholder = Label("Placeholder", go, std::move(placeholder), fontSize,
                             engine::TextAnchor::MiddleCenter, {0.55f, 0.57f, 0.63f, 1});
  // The caret stands slightly taller than the font size: 20 gives 22.
  const float caretHeight = static_cast<float>(fontSize) * 1.1f;
  auto* caret = Rect("Caret", go, {0.5f, 0.5f}, {0, 0}, {3, caretHeight});
  field->caret = AddImage(caret, {0.08f, 0.09f, 0.14f, 1});
  field->caret.Get()->raycastTarget = false;
  // Hidden from the start; the field holds the caret's image and can reach the object through it.
  caret->SetActive(false);
  return field;
}

}  // namespace ui
