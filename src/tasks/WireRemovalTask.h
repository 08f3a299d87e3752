#pragma once

#include <array>
#include <vector>

#include "engine/Handle.h"
#include "engine/Math.h"
#include "engine/ui/Text.h"
#include "tasks/GameTask.h"

namespace engine {
class GameObject;
}

namespace tasks {

// Ten coloured wires lie in a heap, each over the ones before it; the player pulls them off one
// at a time, always the one on top. Tapping one that is not on top costs one of two lives;
// losing both starts a new heap a second later. Pulling all ten completes the task. A pulled
// wire fades out over 0.3 s and stays the top one meanwhile; a second tap on it pulls nothing.
class WireRemovalTask final : public GameTask {
 public:
  static constexpr int MaxWires = 10;
  static constexpr int MaxLives = 2;
  static constexpr double kFadeSeconds = 0.3;
  static constexpr double kRestartSeconds = 1.0;

  static GameTask* Build(engine::GameObject& layer);

  void Reset() override;
  void Stop() override;

  // A tap on wire `index` (position in the heap, 0 at the bottom) at game time `time`.
  void OnWireClicked(int index, double time);
  void Restart();

  // For tests and screenshots.
  int WireCount() const { return _wireCount; }
  int LifeCount() const { return _lifeCount; }
  // Wires of the heap still there, fading ones included.
  int WiresInHeap() const;
  // The object of heap wire `index`, or null.
  engine::GameObject* Wire(int index) const;
  // The top wire at `time` (a fading wire stays on top until it is gone), or -1.
  int GetTopWire(double time) const;
  bool HeartShown(int heart) const;
  std::string CountText() const;

 protected:
  void Tick(float deltaTime) override;

 private:
  struct WireState {
    engine::Handle<engine::GameObject> go;
    double removedAt = -1;  // game time it was pulled, -1 while in the heap
  };
  void BuildPuzzle(engine::GameObject* panel);
  void AddWires();
  void RemoveWire(int index, double time);
  void ReduceLife(double time);
  void UpdateWireCountLabel();
  void DropGone(double now);

  engine::Handle<engine::GameObject> m_WireContainer;
  engine::Handle<engine::Text> m_CountLabel;
  engine::Handle<engine::GameObject> m_Heart1, m_Heart2;
  std::vector<WireState> wires_;
  // Wires of an abandoned heap, fading out.
  std::vector<WireState> leaving_;
  int _wireCount = 0;
  int _lifeCount = MaxLives;
  int heap_ = 0;  // which heap the wires' taps belong to
  double restartAt_ = -1;
  float shake_ = 0;  // seconds left of the wrong-wire shake
};

}  // namespace tasks
