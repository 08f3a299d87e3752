#pragma once

#include <map>
#include <span>
#include <vector>

#include "engine/Component.h"
#include "engine/Handle.h"
#include "match/MatchFeature.h"

namespace Game {

struct EventData;

// The station's vents, which vents connect, and which vent shows its destination arrows to the
// local player. Vent n (1-based) is child n - 1 of the vents' parent; its child "Pointers"
// holds the arrows, hidden except while the local player sits in that vent. Entering, moving and
// leaving are confirmed by the server; the vents' entry in the scene's feature list
// (VentsFeature) calls this on the local player's acknowledgements only.
class VentSystem final : public engine::Component {
 public:
  static constexpr int kVentCount = 16;
  static constexpr const char* kPointersName = "Pointers";

  VentSystem();

  // The parent of the vents (set when the scene is built).
  void SetVents(engine::GameObject* vents) { m_Vents = vents; }

  // Child number - 1 of the vents' parent; null for a number with no vent.
  engine::GameObject* GetVent(int number) const;
  // The vents reachable from vent `number`; empty for a number outside the table.
  std::span<const int> GetDestinations(int number) const;
  void SetVentConnections(const std::map<int, std::vector<int>>& connections);

  void ShowDestinations(int number);
  void ShowDestinations(engine::GameObject* vent);
  // Hides the active vent's arrows and forgets it.
  void HideDestinations();
  // Hides the active vent's arrows but keeps it active (the argument names the active vent).
  void HideDestinations(int number);
  void HideDestinations(engine::GameObject* vent);

  engine::GameObject* ActiveVent() const { return m_ActiveVent.Get(); }

 private:
  static void SetPointersShown(engine::GameObject* vent, bool shown);

  engine::Handle<engine::GameObject> m_Vents;
  engine::Handle<engine::GameObject> m_ActiveVent;
  std::map<int, std::vector<int>> m_VentConnections;
};

// The vents' entry in the scene's feature list: while attached to the match it follows the
// match state's vent events ("g-ven", "g-vng", "g-vex") and shows the arrows of the vent the local
// player sits in, hiding them as it moves on or climbs out. Does nothing once the vents are gone.
class VentsFeature final : public MatchFeature {
 public:
  explicit VentsFeature(VentSystem& vents) : vents_(&vents) {}
  ~VentsFeature() override;
  VentsFeature(const VentsFeature&) = delete;
  VentsFeature& operator=(const VentsFeature&) = delete;

  void Attach(MessageRouter& messages) override;
  void Detach(MessageRouter& messages) override;

 private:
  void OnEntered(const EventData* data);
  void OnNavigated(const EventData* data);
  void OnExited(const EventData* data);
  // The vents, when `initiator` is the local player; else null.
  VentSystem* ForLocal(int initiator) const;

  engine::Handle<VentSystem> vents_;
  bool listening_ = false;
};

}  // namespace Game
