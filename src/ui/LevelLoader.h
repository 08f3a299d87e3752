#pragma once

#include <memory>
#include <string>

#include "engine/AsyncOperation.h"
#include "engine/Component.h"
#include "engine/anim/Animator.h"

namespace ui {

// Switches from the menu to the match scene behind the transition animation. The menu starts
// the background load of "Game" with activation held back and hands it over once both the load
// (progress 0.9) and the server (GameReady) allow; LoadGameScene plays the transition, whose
// end (OnAnimationEnd) lets the held scene activate.
//
// Lives on the menu's loader object, which also carries the transition Animator: its trigger
// "Start" plays the transition, and the transition's last event names "OnAnimationEnd".
class LevelLoader final : public engine::Component, public engine::AnimationEventReceiver {
 public:
  static constexpr const char* kGameScene = "Game";
  static constexpr const char* kStartTrigger = "Start";
  static constexpr const char* kAnimationEndEvent = "OnAnimationEnd";

  LevelLoader() = default;
  LevelLoader(const LevelLoader&) = delete;
  LevelLoader& operator=(const LevelLoader&) = delete;

  // The loader of the live menu, or nullptr.
  static LevelLoader* i();

  // The server accepted the join; set by the message channel, cleared when the switch begins.
  // Kept outside the instance so an acceptance is never lost to a missing menu object.
  static inline bool GameReady = false;

  // The pending background load of "Game", held back until OnAnimationEnd.
  std::shared_ptr<engine::AsyncOperation> LoadingOperation;

  // Plays the transition; without an animator the switch happens at once.
  void LoadGameScene();
  // The transition ended: the held scene may activate; the load is forgotten.
  void OnAnimationEnd();
  void OnAnimationEvent(const std::string& function) override;

  void Awake() override;
  void OnDestroy() override;
};

}  // namespace ui
