/*
 * Holds the loaded match scene back until the curtain animation ends. LoadGameScene fires the
 * trigger, the animation's end event arrives through OnAnimationEvent, and OnAnimationEnd lets the
 * scene activate; LoadingOperation must be set before that.
 */
#include "ui/LevelLoader.h"

#include "engine/GameObject.h"
#include "engine/Handle.h"
#include "popups/PopupManager.h"

namespace ui {

namespace {
engine::Handle<LevelLoader> s_Instance;
}

LevelLoader* LevelLoader::i() {
  LevelLoader* loader = s_Instance.Get();
  return loader != nullptr && !loader->IsDestroying() ? loader : nullptr;
}

void LevelLoader::Awake() { s_Instance = this; }

void LevelLoader::OnDestroy() {
  // A newer loader's Awake may already have taken the handle, so it is cleared only while it still
  // names this one.
  if (s_Instance.Get() == this) s_Instance.Reset();
}

void LevelLoader::LoadGameScene() {
  // A dialog opened under the curtain would go with the menu: it waits for the match scene.
  if (popups::PopupManager* manager = popups::PopupManager::i(); manager && LoadingOperation) {
    manager->HoldUntilSceneLoaded();
  }
  if (auto* animator = GetComponent<engine::Animator>()) {
    animator->SetTrigger(kStartTrigger);
    return;
  }
  OnAnimationEnd();
}

void LevelLoader::OnAnimationEnd() {
  if (!LoadingOperation) return;
  LoadingOperation->allowSceneActivation = true;
  LoadingOperation.reset();
}

void LevelLoader::OnAnimationEvent(const std::string& function) {
  if (function == kAnimationEndEvent) OnAnimationEnd();
}

}  // namespace ui
