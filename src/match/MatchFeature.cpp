#include "match/MatchFeature.h"

#include <algorithm>
#include <utility>

#include "engine/Time.h"
#include "match/GameplayManager.h"

namespace Game {

MatchFeature& MatchFeatures::Add(std::string_view name, int updateOrder, int inputPriority,
                                 std::unique_ptr<MatchFeature> feature) {
  if (GameplayManager* match = GameplayManager::i()) {
    attachedTo_ = &match->Messages();
    feature->Attach(*attachedTo_);
  }
  MatchFeature& added = *feature;
  const auto at = std::upper_bound(entries_.begin(), entries_.end(), updateOrder,
                                   [](int order, const Entry& e) { return order < e.updateOrder; });
  entries_.insert(at, Entry{name, updateOrder, inputPriority, std::move(feature)});
  return added;
}

std::vector<MatchFeature*> MatchFeatures::ByInputPriority() const {
  std::vector<const Entry*> sorted;
  for (const Entry& e : entries_) sorted.push_back(&e);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) {
    return a->inputPriority > b->inputPriority;
  });
  std::vector<MatchFeature*> out;
  for (const Entry* e : sorted) out.push_back(e->feature.get());
  return out;
}

void MatchFeatures::Update() {
  const float dt = engine::Time::deltaTime();
  for (Entry& e : entries_) e.feature->Update(dt);
}

void MatchFeatures::OnDestroy() {
  // The router may be gone with the match state (a test resets it): detach only from a live one.
  GameplayManager* match = GameplayManager::i();
  if (match != nullptr && attachedTo_ == &match->Messages()) {
    for (Entry& e : entries_) e.feature->Detach(*attachedTo_);
  }
  attachedTo_ = nullptr;
}

}  // namespace Game
