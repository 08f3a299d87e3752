#include "ui/StartEndView.h"

#include <algorithm>
#include <string>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/NavGroup.h"
#include "engine/ui/RectTransform.h"
#include "match/Constants.h"
#include "match/GameStartEndUI.h"
#include "match/GameplayManager.h"
#include "ui/UiFactory.h"

namespace ui {

namespace {

using engine::Color;
using engine::TextAnchor;

constexpr Color kAgentBlue{0.35f, 0.75f, 1, 1};
constexpr Color kSkarvelRed{1, 0.2f, 0.2f, 1};
constexpr Color kWhite{1, 1, 1, 1};
// The shown slots share the row: a full row of 10 has 124 pixels a slot, fewer stand wider
// apart, up to kMaxSlotSpacing.
constexpr float kSlotSpacing = 124;
constexpr float kMaxSlotSpacing = 230;
constexpr float kRowWidth = kSlotSpacing * StartEndView::kSlots;
// A name stays on one line under its figure, no wider than its slot: a long one is set smaller,
// down to the smallest size that still reads.
constexpr float kNameMargin = 8;
constexpr int kNameFontSize = 20;
constexpr int kNameMinFontSize = 9;
// Seconds of the exit fade (the nominal length of the exit animation).
constexpr float kExitSeconds = Game::GameStartEndUI::kExitAnimationSeconds;

bool LocalIsImposter() {
  const Game::GameplayManager* match = Game::GameplayManager::i();
  const Game::GamePlayer* local = match != nullptr ? match->GetLocalPlayer() : nullptr;
  return local != nullptr && local->Imposter;
}

}  // namespace

Game::GameStartEndUI* StartEndView::Build(engine::GameObject* canvas) {
  auto* root = UiFactory::Stretch("GameStartEndUI", canvas);
  UiFactory::AddImage(root, {0.01f, 0.01f, 0.03f, 0.94f}, "Sprites/Shapes/Rect");
  auto* screen = root->AddComponent<Game::GameStartEndUI>();
  auto* view = root->AddComponent<StartEndView>();
  view->group = root->AddComponent<engine::CanvasGroup>();
  // The whole screen is the tap target.
  root->AddComponent<engine::Button>()->onClick.Add([screen] { screen->OnClickGameEndScreen(); });
  // Enter (the screen is its one button) or Escape leaves the end screen.
  root->AddComponent<engine::NavGroup>()->onBack.Add([screen] { screen->OnClickGameEndScreen(); });

  view->headline = UiFactory::AddText(
      UiFactory::Rect("Headline", root, {0.5f, 1}, {0, -130}, {1100, 120}), "", 96);
  view->mainLabel =
      UiFactory::AddText(UiFactory::Rect("Label2", root, {0.5f, 1}, {0, -225}, {1100, 50}), "", 36);
  view->subLabel =
      UiFactory::AddText(UiFactory::Rect("Label2_1", root, {0.5f, 1}, {0, -275}, {1100, 40}), "",
                         28, TextAnchor::MiddleCenter, {0.8f, 0.82f, 0.9f, 1});
  auto* row = UiFactory::Rect("Avatars", root, {0.5f, 0}, {0, 250}, {kSlotSpacing * kSlots, 200});
  for (int i = 0; i < kSlots; ++i) {
    const float x = (static_cast<float>(i) - (kSlots - 1) * 0.5f) * kSlotSpacing;
    auto* slot = UiFactory::Rect("Slot" + std::to_string(i), row, {0.5f, 0.5f}, {x, 20}, {84, 110});
    view->figures[static_cast<std::size_t>(i)] =
        UiFactory::AddImage(slot, kWhite, "Sprites/Shapes/Figure");
    view->names[static_cast<std::size_t>(i)] = UiFactory::AddText(
        UiFactory::Rect("Name", slot, {0.5f, 0}, {0, -25}, {kSlotSpacing - kNameMargin, 30}), "",
        kNameFontSize);
    engine::Text* name = view->names[static_cast<std::size_t>(i)].Get();
    name->supportRichText = false;  // players' names
    name->wrap = false;
  }
  view->hint = UiFactory::AddText(UiFactory::Rect("Hint", root, {0.5f, 0}, {0, 60}, {800, 40}),
                                  "Tap to return to the menu", 26, TextAnchor::MiddleCenter,
                                  {0.75f, 0.78f, 0.88f, 1});
  screen->slotCount = kSlots;
  root->SetActive(false);
  return screen;
}

void StartEndView::LateUpdate() {
  const auto* screen = GetComponent<Game::GameStartEndUI>();
  if (screen == nullptr) return;
  const bool end = Game::GameStartEndUI::UIMainView == Game::GameStartEndUI::MainView::GameEnd;
  const bool imposterSide =
      Game::GameStartEndUI::UISubView == Game::GameStartEndUI::SubView::Imposter;
  // The main and count labels show the screen's texts as they are; only the headline is the
  // view's own.
  const std::string& line = screen->MainLabel();
  const std::string& sub = screen->CountLabel();
  const Color colour = imposterSide ? kSkarvelRed : kAgentBlue;
  std::string title;
  if (end) {
    title = LocalIsImposter() == imposterSide ? "VICTORY" : "DEFEAT";
  } else {
    title = imposterSide ? "SKARVEL" : "AGENT";
  }
  if (engine::Text* t = headline.Get()) {
    if (t->text() != title) t->SetText(title);
    t->color = colour;
  }
  if (engine::Text* t = mainLabel.Get(); t != nullptr && t->text() != line) t->SetText(line);
  if (engine::Text* t = subLabel.Get(); t != nullptr && t->text() != sub) t->SetText(sub);
  if (engine::Text* t = hint.Get()) t->gameObject()->SetActive(end && screen->TapsLive());

  // The shown slots (the last ones, the local player last) stand centred, in slot order.
  const auto& slots = screen->Slots();
  int shownCount = 0;
  for (std::size_t i = 0; i < figures.size(); ++i) shownCount += i < slots.size() && slots[i].shown;
  const float spacing = shownCount > 0
                            ? std::min(kMaxSlotSpacing, kRowWidth / static_cast<float>(shownCount))
                            : kSlotSpacing;
  const float nameWidth = spacing - kNameMargin;
  int placed = 0;
  for (std::size_t i = 0; i < figures.size(); ++i) {
    engine::Image* figure = figures[i].Get();
    if (figure == nullptr) continue;
    const bool shown = i < slots.size() && slots[i].shown;
    figure->gameObject()->SetActive(shown);
    if (!shown) continue;
    if (auto* rect = figure->GetComponent<engine::RectTransform>()) {
      const float x =
          (static_cast<float>(placed++) - static_cast<float>(shownCount - 1) * 0.5f) * spacing;
      rect->anchoredPosition = {x, rect->anchoredPosition.y};
    }
    Color c = Game::Constants::CharacterColor(slots[i].ColorIndex);
    if (slots[i].ghost) c.a = 0.45f;
    figure->color = c;
    engine::Text* name = names[i].Get();
    auto* nameRect = name != nullptr ? name->GetComponent<engine::RectTransform>() : nullptr;
    if (nameRect != nullptr &&
        (name->text() != slots[i].Name || nameRect->sizeDelta.x != nameWidth)) {
      name->SetText(slots[i].Name);
      nameRect->sizeDelta.x = nameWidth;
      name->SetFontSize(kNameFontSize);
      while (name->fontSize() > kNameMinFontSize && name->preferredWidth() > nameWidth) {
        name->SetFontSize(name->fontSize() - 1);
      }
    }
  }
  if (engine::CanvasGroup* g = group.Get()) {
    if (screen->AnimatorState() == "GameStartEndUIExit") {
      g->alpha = std::max(0.0f, g->alpha - engine::Time::deltaTime() / kExitSeconds);
    } else {
      g->alpha = 1;
    }
  }
}

}  // namespace ui
