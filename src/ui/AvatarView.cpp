#include "ui/AvatarView.h"

#include <iterator>

#include "engine/GameObject.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/SpriteRenderer.h"
#include "hud/ZOrderSorter.h"
#include "match/PlayerController.h"
#include "match/World.h"

namespace ui {

namespace {

// Points of a figure (offsets from its centre, world units) the vision light is asked about:
// a figure shows when any part of it is in sight; the darkness covers the rest of it.
constexpr engine::PointF kSightPoints[] = {
    {0, 0}, {0, 0.45f}, {0, -0.45f}, {-0.35f, 0}, {0.35f, 0}};

bool SeenByLocalPlayer(const Game::PlayerController& figure, const engine::Vector3& at) {
  if (figure.GetIsCurrentPlayer()) return true;
  const Game::World* world = Game::World::i();
  if (world == nullptr || world->CurrentPlayer() == nullptr || world->IsLocalPlayerDead()) {
    return true;  // no local player to hide from, or a ghost, who sees everyone
  }
  engine::Presentation* present = engine::Presentation::Current();
  if (present == nullptr) return true;
  engine::PointF points[std::size(kSightPoints)];
  for (std::size_t i = 0; i < std::size(kSightPoints); ++i) {
    points[i] = {at.x + kSightPoints[i].x, at.y + kSightPoints[i].y};
  }
  return present->SeenByVisionAny(points);
}

}  // namespace

void AvatarView::LateUpdate() {
  const auto* figure = GetComponent<Game::PlayerController>();
  auto* sprite = GetComponent<engine::SpriteRenderer>();
  if (figure == nullptr || sprite == nullptr) return;
  engine::Color tint = figure->BodyTint();
  if (figure->OnGhostLayer()) tint.a *= kGhostAlpha;
  sprite->color = tint;
  sprite->flipX = figure->Facing() < 0;
  // By height when the figure has a sorter (lower on the screen in front), from the ghosts'
  // base once a ghost, so every ghost draws above the living.
  if (auto* sorter = GetComponent<hud::ZOrderSorter>()) {
    sorter->SetBaseSortingOrder(figure->SortingOrder() > 0 ? figure->SortingOrder()
                                                           : kLivingSortingBase);
  } else {
    sprite->sortingOrder = figure->SortingOrder();
  }
  seen_ = SeenByLocalPlayer(*figure, transform()->position());
  if (sprite->enabled() != seen_) sprite->SetEnabled(seen_);
}

void AvatarView::OnDisable() {
  if (engine::Text* tag = nameTag.Get()) tag->gameObject()->SetActive(false);
}

}  // namespace ui
