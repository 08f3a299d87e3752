#include "ui/AvatarView.h"

#include "engine/GameObject.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/ui/RectTransform.h"
#include "match/PlayerController.h"

namespace Game {

namespace {
constexpr engine::Color kTagColor{1, 1, 1, 1};
constexpr engine::Color kSkarvelTagColor{1, 0.25f, 0.25f, 1};
// Logical screen height of the interface, pixels.
constexpr float kScreenHeight = 720;
}  // namespace

void AvatarView::LateUpdate() {
  const auto* figure = GetComponent<PlayerController>();
  auto* sprite = GetComponent<engine::SpriteRenderer>();
  if (figure == nullptr || sprite == nullptr) return;
  engine::Color tint = figure->BodyTint();
  if (figure->OnGhostLayer()) tint.a *= kGhostAlpha;
  sprite->color = tint;
  sprite->flipX = figure->Facing() < 0;
  sprite->sortingOrder = figure->SortingOrder();

  engine::Text* tag = nameTag.Get();
  engine::Presentation* present = engine::Presentation::Current();
  if (tag == nullptr || present == nullptr) return;
  const bool shown = figure->LabelVisible() && !figure->LabelText().empty();
  tag->gameObject()->SetActive(shown);
  if (!shown) return;
  if (tag->text() != figure->LabelText()) tag->SetText(figure->LabelText());
  tag->color = figure->LabelRed() ? kSkarvelTagColor : kTagColor;
  const engine::Vector3 p = transform()->position();
  const engine::PointF screen = present->camera().WorldToScreen({p.x, p.y + kTagHeight});
  if (auto* rect = tag->GetComponent<engine::RectTransform>()) {
    // Screen pixels are y-down from the top; the tag is anchored at the lower left, y up.
    rect->anchoredPosition = {screen.x, kScreenHeight - screen.y};
  }
}

void AvatarView::OnDisable() {
  if (engine::Text* tag = nameTag.Get()) tag->gameObject()->SetActive(false);
}

}  // namespace Game
