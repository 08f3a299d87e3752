#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/Log.h"
#include "engine/Math.h"
#include "match/EventData.h"

namespace UDPPackets {
struct WorldState;
}

namespace Game {

class WorldStateSink;

// Intake of the server's world states ("g-wsr"): drops states older than the last accepted one,
// keeps receive statistics, hands each accepted state to the world and keeps a short history of
// parsed snapshots. One per match scene, made and destroyed by the world controller.
//
// Order is judged on the 16-bit packet sequence, wrap-aware: a state is newer when it lies less
// than half the sequence space ahead of the last accepted one. The server's counter also counts
// its acknowledgements, so it wraps well within a long lobby plus match; a plain comparison would
// then refuse every later state and freeze every remote figure. The first state after a reset is
// always accepted.
//
// Cost per state: one verification and one walk over its players; the history is a preallocated
// vector of fixed-size records, so nothing is allocated once it has filled. Main thread only.
class SnapshotManager {
 public:
  struct PlayerSnapshot {
    int Number = 0;
    engine::Vector2 Position;
  };
  // Figures a snapshot holds; player entries beyond it are left out.
  static constexpr std::size_t kMaxPlayersPerSnapshot = 16;
  struct Snapshot {
    std::uint64_t SequenceID = 0;
    std::array<PlayerSnapshot, kMaxPlayersPerSnapshot> Players{};
    std::size_t Count = 0;
    std::span<const PlayerSnapshot> PlayerData() const { return {Players.data(), Count}; }
  };
  static constexpr std::size_t kMaxHistory = 200;
  static constexpr std::size_t kKeptAfterTrim = 4;

  // Destroys any live buffer, makes a fresh one (subscribed to "g-wsr" when the bus exists) and
  // returns it.
  static SnapshotManager* Make();
  static SnapshotManager* i() { return s_Instance.get(); }
  // Unsubscribes, resets and destroys the live buffer, if any.
  static void Destroy();

  SnapshotManager(const SnapshotManager&) = delete;
  SnapshotManager& operator=(const SnapshotManager&) = delete;
  ~SnapshotManager();

  // Where accepted states go; null drops them after counting. Not owned.
  void SetWorld(WorldStateSink* world) { world_ = world; }

  void OnReceiveWorldState(const EventData* data);
  // False when the state is dropped: older than the last accepted one, or malformed.
  bool SaveSnapshot(std::uint16_t sequenceID, std::span<const std::uint8_t> data);
  // A state already verified (the match state's router hands its decoded root on): false when
  // older than the last accepted one.
  bool SaveSnapshot(std::uint16_t sequenceID, const UDPPackets::WorldState& state);
  void Reset();
  void ClearSnapshots() { m_Snapshots.clear(); }

  const std::vector<Snapshot>& Snapshots() const { return m_Snapshots; }
  std::uint64_t PacketsLost() const { return m_PacketsLost; }
  std::uint64_t PacketsReceived() const { return m_PacketsReceived; }
  std::uint64_t SequenceID() const { return m_SequenceID; }
  std::uint64_t Malformed() const { return malformed_; }

  // Seconds between the last two accepted states, and the time of the last one (game clock).
  // Statistics only.
  float Latency = 0.0f;
  float LastPacketTime = 0.0f;

 private:
  SnapshotManager();

  std::uint64_t m_PacketsLost = 0;
  bool CountMalformed();  // counts and logs (rate-limited) a malformed state; false
  std::uint64_t m_PacketsReceived = 0;
  std::uint64_t m_SequenceID = 0;
  bool anyAccepted_ = false;
  std::vector<Snapshot> m_Snapshots;
  WorldStateSink* world_ = nullptr;
  std::uint64_t malformed_ = 0;
  engine::LogLimiter malformedLog_{5.0};

  static inline std::unique_ptr<SnapshotManager> s_Instance;
};

}  // namespace Game
