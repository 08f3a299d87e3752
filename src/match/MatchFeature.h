#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/input/InputState.h"
#include "match/ServerMessages.h"

namespace engine {
class GameObject;
class UiSystem;
}  // namespace engine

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

  // Keyboard input. Every key press of the frame is offered to the scene's features, highest
  // input priority first, before any feature updates; the first that returns true consumes the
  // press and the features below it never see it. A feature whose view lies on top (camera view,
  // map, meeting screen, popup) answers the keys that view takes (Esc closes it) and returns
  // false for the others, which then fall through to the features below it (the HUD's action
  // keys). Only presses are offered, not the system's key repeats, and no press that came while
  // a text field held the keyboard focus (what is typed into the chat, and the Enter or Esc that
  // leaves it, is no command). Features of equal priority are asked in update order.
  virtual bool OnKey(engine::Key /*key*/) { return false; }
};

// The match scene's features in one list, with their update order and input priority as data:
// updated in ascending `updateOrder`, asked for input in descending `inputPriority` (see
// MatchFeature::OnKey). Each is attached to the match state's router when added (if the match
// state exists) and detached when the scene ends. One per match scene, on the world's object.
// Each frame's Update first offers the frame's key presses (the presentation's input), then
// updates the features.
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
  // The features in input-priority order, highest first (equal priorities in update order).
  const std::vector<MatchFeature*>& ByInputPriority() const { return byPriority_; }
  // Offers one key press down the priority order; true when a feature consumed it.
  bool OfferKey(engine::Key key);
  // Offers the frame's key presses in the order they happened, leaving out those that went to
  // a focused text field (`ui`, when given, says which).
  void OfferKeys(const engine::InputState& input, const engine::UiSystem* ui);

  void Update() override;
  void OnDestroy() override;

 private:
  void SortByPriority();

  std::vector<Entry> entries_;
  // Rebuilt when a feature is added, so offering keys allocates nothing.
  std::vector<MatchFeature*> byPriority_;
  MessageRouter* attachedTo_ = nullptr;
};

}  // namespace Game
