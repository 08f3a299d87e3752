#include "ui/NameTags.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/Accessibility.h"
#include "engine/GameObject.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "match/Constants.h"
#include "match/PlayerController.h"
#include "match/World.h"
#include "ui/AvatarView.h"

namespace ui {

namespace {

constexpr engine::Color kTagColor{1, 1, 1, 1};
constexpr engine::Color kSkarvelTagColor{1, 0.25f, 0.25f, 1};
// Logical screen height of the interface, pixels.
constexpr float kScreenHeight = 720;

bool Overlap(const engine::RectF& a, const engine::RectF& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

void NameTags::LateUpdate() {
  const Game::World* world = Game::World::i();
  engine::Presentation* present = engine::Presentation::Current();
  if (world == nullptr || present == nullptr) return;
  placed_.clear();
  bodies_.clear();
  const float zoom = present->camera().Zoom();
  for (Game::PlayerController* figure : world->GetPlayerControllers()) {
    auto* view = figure != nullptr ? figure->GetComponent<AvatarView>() : nullptr;
    const auto* sprite =
        figure != nullptr ? figure->GetComponent<engine::SpriteRenderer>() : nullptr;
    if (sprite != nullptr && sprite->isActiveAndEnabled()) {
      const engine::Vector3 p = figure->transform()->position();
      const engine::PointF c = present->camera().WorldToScreen({p.x, p.y});
      const float w = sprite->size.x * zoom;
      const float h = sprite->size.y * zoom;
      bodies_.push_back({c.x - w / 2, kScreenHeight - c.y - h / 2, w, h});
    }
    engine::Text* tag = view != nullptr ? view->nameTag.Get() : nullptr;
    if (tag == nullptr) continue;
    const bool shown = figure->gameObject()->ActiveInHierarchy() && view->Seen() &&
                       figure->LabelVisible() && !figure->LabelText().empty();
    tag->gameObject()->SetActive(shown);
    if (!shown) continue;
    // The colour-blind aid names the colour beside the name, unless the name is hidden.
    std::string text = figure->IdentityHidden()
                           ? figure->LabelText()
                           : engine::Accessibility::WithColourName(
                                 figure->LabelText(),
                                 Game::Constants::CharacterColorName(figure->GetColorIndex()));
    if (tag->text() != text) tag->SetText(std::move(text));
    tag->color = figure->LabelRed() ? kSkarvelTagColor : kTagColor;
    const engine::Vector3 p = figure->transform()->position();
    const engine::PointF screen =
        present->camera().WorldToScreen({p.x, p.y + AvatarView::kTagHeight});
    // Screen pixels are y-down from the top; the HUD places tags y up from the bottom.
    const float width = tag->preferredWidth() + kTagPadding;
    const float height = kTagBoxHeight * engine::Text::TextScale();
    placed_.push_back(
        {view,
         figure->Number,
         {screen.x - width / 2, kScreenHeight - screen.y - height / 2, width, height}});
  }
  // Lowest tags first (the same order every frame): each keeps its place unless it would cover
  // a figure or a tag already placed, and then steps up above it, until it is clear of all.
  std::sort(placed_.begin(), placed_.end(), [](const Placed& a, const Placed& b) {
    return a.box.y != b.box.y ? a.box.y < b.box.y : a.number < b.number;
  });
  for (std::size_t i = 0; i < placed_.size(); ++i) {
    engine::RectF& box = placed_[i].box;
    for (bool moved = true; moved;) {
      moved = false;
      auto stepAbove = [&](const engine::RectF& other) {
        if (!Overlap(box, other)) return;
        box.y = other.y + other.h + kTagGap;
        moved = true;
      };
      for (const engine::RectF& body : bodies_) stepAbove(body);
      for (std::size_t j = 0; j < i; ++j) stepAbove(placed_[j].box);
    }
    engine::Text* tag = placed_[i].view->nameTag.Get();
    if (auto* rect = tag->GetComponent<engine::RectTransform>()) {
      rect->anchoredPosition = {box.x + box.w / 2, box.y + box.h / 2};
      rect->sizeDelta = {box.w, box.h};
    }
  }
}

}  // namespace ui
