/*
 * Wires sound through callbacks: each hook looks its sound object up when it fires, not at
 * installation. The two music hooks share one stored handle, so stopping acts on what was last
 * started.
 */
#include "ui/SoundHooks.h"

#include "engine/ui/Button.h"
#include "match/SoundClips.h"
#include "match/Sounds.h"
#include "sound/SoundManager.h"
#include "ui/GameSystem.h"
#include "ui/MainMenuUI.h"

namespace ui {

namespace {

constexpr float kClickVolume = 0.6f;

int& MenuAmbience() {
  static int handle = 0;
  return handle;
}

}  // namespace

void InstallSoundService() {
  GameSystem::SetSoundServiceMaker([] { sound::SoundManager::Make(); });
  engine::Button::SetClickFeedback(
      [] { Game::Sounds::Get().PlayEffect(Game::SoundClips::kButtonClick, false, kClickVolume); });
  MainMenuUI::services().playMusic = [](float volume) {
    Game::Sounds& sounds = Game::Sounds::Get();
    // A repeated call while the ambience still sounds keeps it running at its old volume.
    if (sounds.IsMusicPlaying(MenuAmbience())) return;
    MenuAmbience() = sounds.PlayMusic(Game::SoundClips::kMenuAmbience, true, volume);
  };
  MainMenuUI::services().stopMusic = [] {
    Game::Sounds::Get().StopMusic(MenuAmbience());
    MenuAmbience() = 0;
  };
}

}  // namespace ui
