#pragma once

namespace Game {

// What the match state asks of the loaded match scene: whether a meeting screen is open and
// whether the local player is dead; and what it tells it: that the match settings changed. The
// world controller registers as the link while the scene is loaded (GameplayManager::
// SetSceneLink) and removes itself when it ends; without a link the match state answers from its
// roster. Main thread only.
class MatchSceneLink {
 public:
  virtual ~MatchSceneLink() = default;

  // A meeting screen is open (the world's UIBusy).
  virtual bool UIBusy() const { return false; }
  // The local avatar was killed or ejected.
  virtual bool IsLocalPlayerDead() const { return false; }
  // The match settings changed in the lobby (the host's settings): the local figure's speed.
  virtual void OnSettingsChanged() {}
};

}  // namespace Game
