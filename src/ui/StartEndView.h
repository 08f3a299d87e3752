#pragma once

#include <array>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace engine {
class Scene;
}

namespace Game {
class GameStartEndUI;
}

namespace ui {

// Draws the role reveal and the result screen from the state of the GameStartEndUI on the same
// object: the side's headline, the main and count labels, the row of avatar slots (the local
// player last), the tap hint once taps are live, and the exit fade. A tap anywhere is handed to
// OnClickGameEndScreen, which acts only once the end animation has completed.
class StartEndView final : public engine::Component {
 public:
  static constexpr int kSlots = 10;

  // Builds the screen object (inactive) with its GameStartEndUI under `canvas`.
  static Game::GameStartEndUI* Build(engine::GameObject* canvas);

  engine::Handle<engine::Text> headline, mainLabel, subLabel, hint;
  std::array<engine::Handle<engine::Image>, kSlots> figures;
  std::array<engine::Handle<engine::Text>, kSlots> names;
  engine::Handle<engine::CanvasGroup> group;

  void LateUpdate() override;
};

}  // namespace ui
