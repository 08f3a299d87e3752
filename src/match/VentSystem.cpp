/*
 * Keeps the map of connected vents and shows or hides the pointers on the vent the local player is
 * using. VentsFeature listens for the entered, navigated and exited events, drops those of other
 * players and turns the rest into calls on VentSystem. The active vent handle links these calls:
 * showing a vent sets it, and hiding works on it.
 */
#include "match/VentSystem.h"

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "match/EventData.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"

namespace Game {

// Links are listed from both ends, so travel works both ways: 1, 2, 3 and 10, 11, 12 form
// triangles and the others form pairs. A change to one entry needs the matching change at its
// other end.
VentSystem::VentSystem()
    : m_VentConnections{
          {1, {2, 3}}, {2, {1, 3}}, {3, {1, 2}}, {4, {6}},       {5, {7}},       {6, {4}},
          {7, {5}},    {8, {9}},    {9, {8}},    {10, {11, 12}}, {11, {10, 12}}, {12, {10, 11}},
          {13, {14}},  {14, {13}},  {15, {16}},  {16, {15}},
      } {}

engine::GameObject* VentSystem::GetVent(int number) const {
  engine::GameObject* vents = m_Vents.Get();
  if (vents == nullptr || number < 1) return nullptr;
  // Vents are numbered from 1 and children from 0, so vent 1 is child 0. The order of the children
  // therefore decides the numbering.
  const auto index = static_cast<std::size_t>(number - 1);
  if (index >= vents->transform()->childCount()) return nullptr;
  return vents->transform()->GetChild(index)->gameObject();
}

std::span<const int> VentSystem::GetDestinations(int number) const {
  const auto it = m_VentConnections.find(number);
  if (it == m_VentConnections.end()) return {};
  // The span views the vector inside the map, so it must not be kept across SetVentConnections.
  return it->second;
}

void VentSystem::SetVentConnections(const std::map<int, std::vector<int>>& connections) {
  m_VentConnections = connections;
}

void VentSystem::SetPointersShown(engine::GameObject* vent, bool shown) {
  if (vent == nullptr) return;
  if (engine::GameObject* pointers = vent->Find(kPointersName)) pointers->SetActive(shown);
}

void VentSystem::ShowDestinations(int number) { ShowDestinations(GetVent(number)); }

void VentSystem::ShowDestinations(engine::GameObject* vent) {
  if (vent == nullptr) return;
  // Clears the previous vent's pointers first, so that two vents do not show theirs at once.
  if (m_ActiveVent) HideDestinations();
  m_ActiveVent = vent;
  SetPointersShown(vent, true);
}

void VentSystem::HideDestinations() {
  if (!m_ActiveVent) return;
  SetPointersShown(m_ActiveVent.Get(), false);
  m_ActiveVent.Reset();
}

// The argument is ignored: the active vent's pointers are hidden, and the handle stays set, unlike
// in the overload without arguments.
void VentSystem::HideDestinations(int /*number*/) { SetPointersShown(m_ActiveVent.Get(), false); }

void VentSystem::HideDestinations(engine::GameObject* /*vent*/) {
  SetPointersShown(m_ActiveVent.Get(), false);
}

VentsFeature::~VentsFeature() {
  if (listening_) {
    if (EventManager* bus = EventManager::i()) bus->RemoveAllListeners(this);
  }
}

void VentsFeature::Attach(MessageRouter&) {
  EventManager* bus = EventManager::i();
  // Without a bus the flag stays false, so a later Attach can still subscribe; once it is set, a
  // repeated Attach adds no second set of listeners.
  if (bus == nullptr || listening_) return;
  bus->Listen(EventNames::VentEntered, this, &VentsFeature::OnEntered);
  bus->Listen(EventNames::VentNavigated, this, &VentsFeature::OnNavigated);
  bus->Listen(EventNames::VentExited, this, &VentsFeature::OnExited);
  listening_ = true;
}

void VentsFeature::Detach(MessageRouter& messages) {
  MatchFeature::Detach(messages);
  if (EventManager* bus = EventManager::i(); bus != nullptr && listening_) {
    bus->RemoveAllListeners(this);
  }
  listening_ = false;
  // Takes down pointers still showing when the feature is detached in mid-vent.
  if (VentSystem* vents = vents_.Get()) vents->HideDestinations();
}

VentSystem* VentsFeature::ForLocal(int initiator) const {
  const GameplayManager* match = GameplayManager::i();
  if (match == nullptr || initiator != match->GetMyPlayerNumber()) return nullptr;
  return vents_.Get();
}

void VentsFeature::OnEntered(const EventData* data) {
  const auto* vent = EventCast<EventEnterVentData>(data);
  VentSystem* vents = vent != nullptr ? ForLocal(vent->Imposter) : nullptr;
  if (vents != nullptr) vents->ShowDestinations(vent->VentNumber);
}

void VentsFeature::OnNavigated(const EventData* data) {
  const auto* vent = EventCast<EventNavigateToVentData>(data);
  VentSystem* vents = vent != nullptr ? ForLocal(vent->Imposter) : nullptr;
  // Checked before hiding, so a number with no vent leaves the current pointers in place.
  if (vents == nullptr || vents->GetVent(vent->VentNumber) == nullptr) return;
  vents->HideDestinations(vents->ActiveVent());
  vents->ShowDestinations(vent->VentNumber);
}

void VentsFeature::OnExited(const EventData* data) {
  const auto* vent = EventCast<EventExitVentData>(data);
  VentSystem* vents = vent != nullptr ? ForLocal(vent->Imposter) : nullptr;
  if (vents != nullptr && vents->GetVent(vent->VentNumber) != nullptr) {
    vents->HideDestinations(vent->VentNumber);
  }
}

}  // namespace Game
