/*
 * Takes world states from the event bus or from direct callers, filters them by sequence number,
 * passes accepted ones to the sink and records player positions. Raw bytes go through verification
 * and then join the same path as already decoded states. The sequence, the statistics and the
 * history change only on acceptance, so a dropped state leaves them as they were.
 */
#include "match/SnapshotManager.h"

#include <algorithm>

#include "engine/Time.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/WorldStateSink.h"
#include "schema/Buffers.h"
#include "schema/UDPPackets_generated.h"

namespace Game {

namespace {

// True when `sequence` is `last` or lies ahead of it by less than half the 16-bit space.
bool NotOlder(std::uint16_t sequence, std::uint16_t last) {
  // The cast brings the difference back to 16 bits after integer promotion. With last 65535 and
  // sequence 2 it gives 3, so the state is accepted; with last 2 and sequence 65535 it gives
  // 65533, so it is older.
  return static_cast<std::uint16_t>(sequence - last) < 0x8000u;
}

}  // namespace

SnapshotManager::SnapshotManager() {
  // One extra place, because a snapshot is appended before the history is trimmed.
  m_Snapshots.reserve(kMaxHistory + 1);
  Reset();
  if (EventManager* bus = EventManager::i()) {
    bus->Listen(EventNames::WorldStateReceived, this, &SnapshotManager::OnReceiveWorldState);
  }
}

SnapshotManager::~SnapshotManager() {
  if (EventManager* bus = EventManager::i()) bus->RemoveAllListeners(this);
}

SnapshotManager* SnapshotManager::Make() {
  // Destroying first lets the old instance unsubscribe before the new one subscribes in its
  // constructor.
  Destroy();
  s_Instance.reset(new SnapshotManager());
  return s_Instance.get();
}

void SnapshotManager::Destroy() {
  if (!s_Instance) return;
  s_Instance->Reset();
  s_Instance.reset();
}

// The sink pointer and the malformed count survive a reset.
void SnapshotManager::Reset() {
  m_Snapshots.clear();
  m_PacketsLost = 0;
  m_PacketsReceived = 0;
  m_SequenceID = 0;
  anyAccepted_ = false;
  Latency = 0.0f;
  LastPacketTime = 0.0f;
}

void SnapshotManager::OnReceiveWorldState(const EventData* data) {
  if (const auto* state = EventCast<EventWorldStateData>(data)) {
    // Decoded once from the verified body by the router; verified here only when not.
    if (state->State != nullptr) {
      SaveSnapshot(state->SequenceID, *state->State);
    } else {
      SaveSnapshot(state->SequenceID, state->Payload);
    }
  }
}

bool SnapshotManager::SaveSnapshot(std::uint16_t sequenceID, std::span<const std::uint8_t> data) {
  const auto last = static_cast<std::uint16_t>(m_SequenceID);
  // Checked before verification, so an old state costs no verifier pass and is not counted as
  // malformed even if it is.
  if (anyAccepted_ && !NotOlder(sequenceID, last)) return false;
  const auto* state = skarvel::schema::Verify<UDPPackets::WorldState>(data);
  return state != nullptr ? SaveSnapshot(sequenceID, *state) : CountMalformed();
}

bool SnapshotManager::CountMalformed() {
  ++malformed_;
  std::uint64_t folded = 0;
  if (malformedLog_.Allow(engine::Time::realtimeSinceStartup(), &folded)) {
    engine::Log::Warning("snapshots: dropped malformed world state; %llu since the last note",
                         static_cast<unsigned long long>(folded));
  }
  return false;
}

bool SnapshotManager::SaveSnapshot(std::uint16_t sequenceID,
                                   const UDPPackets::WorldState& verified) {
  const auto last = static_cast<std::uint16_t>(m_SequenceID);
  if (anyAccepted_ && !NotOlder(sequenceID, last)) return false;
  const UDPPackets::WorldState* state = &verified;
  const float now = engine::Time::time();
  Latency = now - LastPacketTime;
  LastPacketTime = now;
  // The sink runs before the sequence and history are updated, so during this call SequenceID()
  // still gives the previous state's number.
  if (world_ != nullptr) world_->OnWorldState(sequenceID, *state);

  ++m_PacketsReceived;
  // Adds one per break in the sequence, whatever its width: 13 after 10 adds one. The cast makes 0
  // the successor of 65535.
  if (sequenceID != static_cast<std::uint16_t>(last + 1)) ++m_PacketsLost;
  m_SequenceID = sequenceID;
  anyAccepted_ = true;

  Snapshot& snapshot = m_Snapshots.emplace_back();
  snapshot.SequenceID = sequenceID;
  if (const auto* players = state->PlayerStates()) {
    for (const UDPPackets::PlayerState* p : *players) {
      // Entries with index 0 are skipped before the capacity check, so they take up no place.
      if (p == nullptr || p->PlayerIndex() == 0) continue;
      if (snapshot.Count == snapshot.Players.size()) break;
      snapshot.Players[snapshot.Count++] = {
          p->PlayerIndex(), {static_cast<float>(p->X()), static_cast<float>(p->Y())}};
    }
  }
  if (m_Snapshots.size() > kMaxHistory) {
    // The 201st snapshot triggers this: 197 go and the newest 4 stay. Erasing keeps the vector's
    // capacity, so later appends do not reallocate.
    m_Snapshots.erase(m_Snapshots.begin(), m_Snapshots.end() - kKeptAfterTrim);
  }
  return true;
}

}  // namespace Game
