/*
 * Keeps the match features in two orders: entries_ owns them sorted by update order, and
 * byPriority_ holds plain pointers to the same objects for offering keys. Add attaches a feature
 * to the match's message router and rebuilds the second list. Update offers the key presses before
 * it runs the features, and OnDestroy undoes the attachment.
 */
#include "match/MatchFeature.h"

#include <algorithm>
#include <utility>

#include "engine/Time.h"
#include "engine/gfx/Presentation.h"
#include "match/GameplayManager.h"

namespace Game {

MatchFeature& MatchFeatures::Add(std::string_view name, int updateOrder, int inputPriority,
                                 std::unique_ptr<MatchFeature> feature) {
  if (GameplayManager* match = GameplayManager::i()) {
    attachedTo_ = &match->Messages();
    feature->Attach(*attachedTo_);
  }
  // Taken before the move below empties `feature`; the object itself stays where it is.
  MatchFeature& added = *feature;
  // upper_bound places an equal order after those already there: adding 20 to 10, 20, 30 inserts
  // at index 2. The stable sort in SortByPriority builds on this order to break ties.
  const auto at = std::upper_bound(entries_.begin(), entries_.end(), updateOrder,
                                   [](int order, const Entry& e) { return order < e.updateOrder; });
  entries_.insert(at, Entry{name, updateOrder, inputPriority, std::move(feature)});
  SortByPriority();
  return added;
}

void MatchFeatures::SortByPriority() {
  std::vector<const Entry*> sorted;
  sorted.reserve(entries_.size());
  for (const Entry& e : entries_) sorted.push_back(&e);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) {
    return a->inputPriority > b->inputPriority;
  });
  byPriority_.clear();
  for (const Entry* e : sorted) byPriority_.push_back(e->feature.get());
}

bool MatchFeatures::OfferKey(engine::Key key) {
  // By index: a feature answering a key may add another (the list is then rebuilt).
  for (std::size_t i = 0; i < byPriority_.size(); ++i) {
    if (byPriority_[i]->OnKey(key)) return true;
  }
  return false;
}

void MatchFeatures::OfferKeys(const engine::InputState& input, const engine::UiSystem* ui) {
  const std::span<const engine::KeyEvent> events = input.Events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind != engine::KeyEvent::Kind::Press) continue;
    // The index counts the whole event list, skipped events included, so it must not be renumbered
    // after filtering.
    if (ui != nullptr && ui->KeyTakenByFocus(i)) continue;
    OfferKey(events[i].key);
  }
}

void MatchFeatures::Update() {
  if (engine::Presentation* present = engine::Presentation::Current()) {
    OfferKeys(present->input(), &present->ui());
  }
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
