#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "match/ServerMessages.h"

namespace engine {
class GameObject;
}

namespace Game {

// One feature of the match scene (chat, meetings, tasks, sabotage, map, sound, …). It registers
// the server messages it consumes with the match's router (as its Consumer of the endpoint
// table), builds its own part of the HUD, and runs once a frame. Features reach each other only
// through narrow interfaces declared in the lower module. Main thread only.
class MatchFeature {
 public:
  virtual ~MatchFeature() = default;
  // Registers its handlers; undone by Detach (the default removes every registration of this).
  virtual void Attach(MessageRouter& messages) = 0;
  virtual void Detach(MessageRouter& messages) { messages.Remove(this); }
  // Adds its panels and buttons under the HUD's root.
  virtual void BuildHud(engine::GameObject& /*hud*/) {}
  virtual void Update(float /*deltaTime*/) {}
};

// The match scene's features in one list, with their update order and input priority as data:
// updated in ascending `updateOrder`, asked for input in descending `inputPriority`. Each is
// attached to the match state's router when added (if the match state exists) and detached when
// the scene ends. One per match scene, on the world's object.
class MatchFeatures final : public engine::Component {
 public:
  struct Entry {
    std::string_view name;
    int updateOrder = 0;
    int inputPriority = 0;
    std::unique_ptr<MatchFeature> feature;
  };

  MatchFeatures() = default;
  MatchFeatures(const MatchFeatures&) = delete;
  MatchFeatures& operator=(const MatchFeatures&) = delete;

  MatchFeature& Add(std::string_view name, int updateOrder, int inputPriority,
                    std::unique_ptr<MatchFeature> feature);
  // The first feature of type T, or null.
  template <typename T>
  T* Find() const {
    for (const Entry& e : entries_) {
      if (auto* f = dynamic_cast<T*>(e.feature.get())) return f;
    }
    return nullptr;
  }
  // In update order.
  const std::vector<Entry>& Entries() const { return entries_; }
  // The features in input-priority order, highest first.
  std::vector<MatchFeature*> ByInputPriority() const;

  void Update() override;
  void OnDestroy() override;

 private:
  std::vector<Entry> entries_;
  MessageRouter* attachedTo_ = nullptr;
};

}  // namespace Game
