#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/Handle.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "popups/PopupManager.h"

namespace popups {

// The settings dialog: sound on or off (the sound service keeps the choice), the frame rate (30,
// or 60 with a notice that it costs battery and heat), the privacy policy, back, and quit, which
// asks first: in the menu it ends the program, in a match it leaves the room for the menu.
// Below the sound and frame rate it holds the accessibility options (engine::Accessibility):
// colour names beside the players' names, the text size (100, 125, 150 %) and reduced motion.
class SettingsPopup final : public BasePopup {
 public:
  // Stored preference with the target frame rate, 30 or 60 (applied at start-up too).
  static constexpr const char* kFpsKey = "FPS";
  static constexpr int kDefaultFps = 30;
  static constexpr int kHighFps = 60;
  static constexpr std::string_view kPrivacyPage = "https://skarvel.game/privacy";

  engine::Handle<engine::GameObject> _performanceNotice;
  engine::Handle<engine::Toggle> _soundToggle, _fpsToggle;
  engine::Handle<engine::Toggle> _colourNamesToggle, _reducedMotionToggle;
  engine::Handle<engine::Text> _textScaleLabel;  // the text size button's caption

  // Reads the current choices into the toggles (without acting on them).
  void Initialize(std::shared_ptr<PopupData> data) override;
  void Show() override { Entrance(); }

  // Sound on (true) or muted.
  void ToggleSound(bool on);
  // 30 frames a second (true) or 60.
  void ToggleFps(bool on);
  void ToggleColourNames(bool on);
  void ToggleReducedMotion(bool on);
  // The next text size (100 -> 125 -> 150 -> 100 %).
  void OnClickTextScale();
  // "Text size: 125 %" for the button.
  static std::string TextScaleCaption(int percent);
  void OnClickPrivacy();
  void OnClickBack();
  void OnClickQuit();
};

// The invitation to rate the game.
class RateUsPopup final : public BasePopup {
 public:
  void Initialize(std::shared_ptr<PopupData>) override {}
  void Show() override { Entrance(); }
  void OnClickRateUs();
  void OnClickClose();
};

}  // namespace popups
