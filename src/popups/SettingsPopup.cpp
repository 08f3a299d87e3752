/*
 * Shows the stored choices in the settings dialog and carries each change out the moment a control
 * is used. Initialize copies the current state into the controls, and the toggle handlers write
 * back to the sound service, the preferences or the accessibility options, so there is no confirm
 * step. Quitting goes through the shared yes/no popup, whose text and actions depend on the active
 * scene.
 */
#include "popups/SettingsPopup.h"

#include "engine/Accessibility.h"
#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Prefs.h"
#include "engine/SceneManager.h"
#include "match/Sounds.h"
#include "popups/GenericPopup.h"

namespace popups {

namespace {

// Does nothing when no popup manager exists, so the click handlers need no check of their own.
void Close(Popup popup) {
  if (PopupManager* manager = PopupManager::i()) manager->Close(popup);
}

void CloseGeneric(GenericPopup&) { Close(Popup::Generic); }

}  // namespace

void SettingsPopup::Initialize(std::shared_ptr<PopupData>) {
  // With nothing stored the rate is taken as 30, so the toggle shows on and the notice stays
  // hidden.
  const int fps = engine::Prefs::Shared().GetInt(kFpsKey, kDefaultFps);
  if (engine::Toggle* sound = _soundToggle.Get()) {
    sound->SetIsOnWithoutNotify(!Game::Sounds::Get().IsMute());
  }
  if (engine::Toggle* rate = _fpsToggle.Get()) rate->SetIsOnWithoutNotify(fps == kDefaultFps);
  if (engine::GameObject* notice = _performanceNotice.Get()) notice->SetActive(fps != kDefaultFps);
  const engine::Accessibility::Options& access = engine::Accessibility::Get();
  if (engine::Toggle* names = _colourNamesToggle.Get()) {
    names->SetIsOnWithoutNotify(access.colourNames);
  }
  if (engine::Toggle* motion = _reducedMotionToggle.Get()) {
    motion->SetIsOnWithoutNotify(access.reducedMotion);
  }
  if (engine::Text* scale = _textScaleLabel.Get()) {
    scale->SetText(TextScaleCaption(access.textScalePercent));
  }
}

void SettingsPopup::ToggleColourNames(bool on) { engine::Accessibility::SetColourNames(on); }

void SettingsPopup::ToggleReducedMotion(bool on) { engine::Accessibility::SetReducedMotion(on); }

// The next size is worked out from the stored percentage, not from the caption, so a missing label
// does not stop the change.
void SettingsPopup::OnClickTextScale() {
  const int next =
      engine::Accessibility::NextTextScale(engine::Accessibility::Get().textScalePercent);
  engine::Accessibility::SetTextScale(next);
  if (engine::Text* scale = _textScaleLabel.Get()) scale->SetText(TextScaleCaption(next));
}

std::string SettingsPopup::TextScaleCaption(int percent) {
  return "Text size: " + std::to_string(percent) + " %";
}

void SettingsPopup::ToggleSound(bool on) { Game::Sounds::Get().MuteAllAudioSources(!on); }

// On means the lower rate: on stores and applies 30 and hides the notice, off stores and applies
// 60 and shows it.
void SettingsPopup::ToggleFps(bool on) {
  const int fps = on ? kDefaultFps : kHighFps;
  engine::Prefs::Shared().SetInt(kFpsKey, fps);
  engine::Application::SetTargetFrameRate(fps);
  if (engine::GameObject* notice = _performanceNotice.Get()) notice->SetActive(!on);
}

void SettingsPopup::OnClickPrivacy() {
  engine::Application::OpenURL(kPrivacyPage);
  Close(Popup::Settings);
}

void SettingsPopup::OnClickBack() { Close(Popup::Settings); }

void SettingsPopup::OnClickQuit() {
  const std::shared_ptr<GenericPopup::Data>& record = GenericPopup::YesNoData();
  const std::string& scene = engine::SceneManager::Get().GetActiveScene().name();
  if (scene == "MainMenu") {
    record->HeaderString = "Quit Game";
    record->MessageString = "Are you sure you want to quit the game?";
    record->OnClickYes = [](GenericPopup&) { engine::Application::Quit(); };
    record->OnClickNo = &CloseGeneric;
  } else if (scene == "Game") {
    record->HeaderString = "Leave Room!";
    record->MessageString = "Are you sure you want to leave the room?";
    // Yes has to close the question itself before it loads the menu, just as No closes it through
    // CloseGeneric.
    record->OnClickYes = [](GenericPopup&) {
      Close(Popup::Generic);
      engine::SceneManager::Get().LoadScene("MainMenu");
    };
    record->OnClickNo = &CloseGeneric;
  }
  // The record is passed on only after its texts and handlers are filled in.
  if (PopupManager* manager = PopupManager::i()) manager->Open(Popup::Generic, record);
}

void RateUsPopup::OnClickRateUs() {
  engine::Application::OpenURL(GenericPopup::kStorePage);
  Close(Popup::RateUs);
}

void RateUsPopup::OnClickClose() { Close(Popup::RateUs); }

}  // namespace popups
