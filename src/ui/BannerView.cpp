/*
 * Builds a hidden banner and keeps its heading and two figure images in step with the BannerUI
 * beside it. Build puts both components on one root, which LateUpdate needs to find the data, and
 * hands back the BannerUI while the root is still inactive.
 */
#include "ui/BannerView.h"

#include "engine/GameObject.h"
#include "match/BannerUI.h"
#include "ui/UiFactory.h"

namespace ui {

Game::BannerUI* BannerView::Build(engine::GameObject* canvas) {
  auto* root = UiFactory::Stretch("BannerUI", canvas);
  auto* banner = root->AddComponent<Game::BannerUI>();
  auto* view = root->AddComponent<BannerView>();
  auto* band = UiFactory::Rect("Band", root, {0.5f, 0.5f}, {0, 0}, {1280, 260});
  UiFactory::AddImage(band, {0.45f, 0.03f, 0.05f, 0.92f}, "Sprites/Shapes/Rect")->raycastTarget =
      false;
  view->first =
      UiFactory::AddImage(UiFactory::Rect("Character1", band, {0.5f, 0.5f}, {-260, 10}, {120, 156}),
                          {1, 1, 1, 1}, "Sprites/Shapes/Figure");
  view->second =
      UiFactory::AddImage(UiFactory::Rect("Character2", band, {0.5f, 0.5f}, {260, 10}, {120, 156}),
                          {1, 1, 1, 1}, "Sprites/Shapes/Figure");
  view->heading =
      UiFactory::AddText(UiFactory::Rect("Heading", band, {0.5f, 0}, {0, 40}, {900, 60}), "", 40);
  view->heading.Get()->supportRichText = false;  // carries a player's name
  root->SetActive(false);
  return banner;
}

void BannerView::LateUpdate() {
  const auto* banner = GetComponent<Game::BannerUI>();
  if (banner == nullptr) return;
  // The text is set only when it differs, so an unchanged heading is not assigned again every
  // frame; the colours below are simply copied each time.
  if (engine::Text* t = heading.Get(); t != nullptr && t->text() != banner->Heading()) {
    t->SetText(banner->Heading());
  }
  if (engine::Image* i = first.Get()) i->color = banner->Character1();
  if (engine::Image* i = second.Get()) i->color = banner->Character2();
}

}  // namespace ui
