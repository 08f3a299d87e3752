#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/Routine.h"
#include "engine/anim/TweenRunner.h"
#include "engine/input/InputState.h"

namespace engine {
class Button;
class GameObject;
class Image;
class RectTransform;
}  // namespace engine

namespace tasks {

class GameTask;

// What a minigame reports to the task manager that opened it.
class GameTaskHost {
 public:
  virtual ~GameTaskHost() = default;
  // The puzzle of `taskId` is solved (once per opening).
  virtual void TaskCompleted(int taskId) = 0;
  // The minigame closed before it was solved: the station may be used again.
  virtual void MinigameClosedUnsolved(int taskId) = 0;
  // The player asked to close it (the close button or Esc).
  virtual void CloseRequested(GameTask& task) = 0;
};

// Base of every task minigame: a full-screen layer with a dimmed backdrop, the puzzle's panel
// that slides in from below and out again, and the label that rises into view once the puzzle is
// solved. One instance serves every task that names its resource; the task manager tells it
// which task it serves before each opening. While it is open the local figure does not walk.
//
// Keys reach an open minigame through the task manager's place in the scene's key order: Esc
// closes it, and the subclass reads the keys it plays with in Tick (KeyPressed).
//
// A subclass builds its puzzle under Content(), rebuilds it in Reset() (run by every Show),
// stops what runs on its own in Stop(), and when solved sets _isComplete and calls
// OnTaskCompleted(). Main thread only.
class GameTask : public engine::Component {
 public:
  static constexpr float kHiddenPopupY = -600;
  static constexpr float kHiddenLabelY = -500;
  static constexpr float kBackdropAlpha = 0.6f;
  // Seconds from Hide until the object is deactivated.
  static constexpr float kExitSeconds = 1.0f;

  GameTaskHost* host = nullptr;
  engine::Handle<engine::Image> m_BG;
  engine::Handle<engine::RectTransform> m_Popup;
  engine::Handle<engine::RectTransform> m_taskCompleteLabel;
  engine::Handle<engine::Button> m_CloseButton;

  GameTask() = default;
  GameTask(const GameTask&) = delete;
  GameTask& operator=(const GameTask&) = delete;

  // Builds the common frame on `root` (stretched over the task layer): backdrop, panel of
  // `size` pixels with `title` and a close button, and the complete label. Returns the panel,
  // under which the subclass puts its puzzle.
  engine::GameObject* BuildFrame(engine::GameObject* root, std::string title, engine::Vector2 size);

  void SetID(int id) { _taskID = id; }
  int TaskID() const { return _taskID; }
  void Show();
  void Hide();
  // Esc while open: as the close button.
  void OnEscape() {
    if (!shown_) return;
    if (host != nullptr) {
      host->CloseRequested(*this);
    } else {
      Hide();
    }
  }
  // Open: shown and not hidden since.
  bool IsShown() const { return shown_; }
  bool IsComplete() const { return _isComplete; }

  virtual void Reset() {}
  virtual void Stop() {}

  void Awake() override;
  void Update() final;
  void OnDestroy() override;

 protected:
  // Shows the complete label and reports the task; at most once per opening.
  void OnTaskCompleted();
  // Runs every frame while open (after the base's own keys).
  virtual void Tick(float /*deltaTime*/) {}
  // Whether `key` went down this frame (false without a presentation).
  static bool KeyPressed(engine::Key key);

  bool _isComplete = false;
  float _easeDuration = 0.3f;
  // The slide's length now: _easeDuration, shortened with reduced motion.
  float SlideSeconds() const;
  int _taskID = 0;

 private:
  void OnExitAnimationFinished();
  void KillTweens();
  void HoldInput(bool held);
  void TakePointer(bool take);

  bool shown_ = false;
  bool reported_ = false;
  bool holdsInput_ = false;
  engine::InvokeId exitInvoke_ = 0;
  engine::TweenHandle popupTween_, backdropTween_, labelTween_;
};

}  // namespace tasks
