#pragma once

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace Game {
class BannerUI;
}

namespace ui {

// Draws the BannerUI on the same object: a band across the screen with the heading and the two
// figures tinted in the colours the banner was given.
class BannerView final : public engine::Component {
 public:
  // Builds the banner object (inactive) with its BannerUI under `canvas`.
  static Game::BannerUI* Build(engine::GameObject* canvas);

  engine::Handle<engine::Text> heading;
  engine::Handle<engine::Image> first, second;

  void LateUpdate() override;
};

}  // namespace ui
