#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "schema/UDPPackets_generated.h"

namespace Game {

// What the message channel hands on, all of it on the main thread: the connected notice, the
// join answer's effects on the account, the match state and the level loader, every other
// received message, and the disconnected popup. The pieces behind these calls (account manager,
// match state, level loader, popups) plug in here; tests observe the calls.
class ChannelLinks {
 public:
  // The state the match state is put in after an accepted join.
  enum class JoinedState { WaitingForPlayers, Starting };

  virtual ~ChannelLinks() = default;

  // The client has become connected: event "n-usa".
  virtual void ServerAccepted() = 0;
  // The join was refused: event "g-rjf" with the server's text.
  virtual void JoinRefused(std::string_view message) = 0;

  // An accepted join, called in this order: the account's game info, making the match state if
  // it does not exist, its details, each roster player, its state, the level loader's ready flag.
  virtual void StoreGameInfo(std::uint8_t playerIndex, std::string_view roomId) = 0;
  virtual void EnsureMatchState() = 0;
  // `settings` may be null (absent on the wire: every setting 0).
  virtual void SetGameDetails(std::uint8_t playerIndex, std::string_view roomId,
                              const UDPPackets::OnlineGameSettings* settings) = 0;
  virtual void AddPlayer(std::uint8_t number, std::uint8_t color, bool imposter,
                         std::string_view name) = 0;
  virtual void SetMatchState(JoinedState state) = 0;
  virtual void SetGameReady() = 0;

  // Every received message but Ack and JoinMatch: the match state's dispatcher. The payload has
  // passed the verifier for the endpoint's table (empty: every field at its default) and is
  // valid only during the call.
  virtual void OnMessage(UDPPackets::GameUDPEndpoints endpoint,
                         std::span<const std::uint8_t> payload, std::uint16_t sequence) = 0;

  // The client fell into an error state (negative netcode.io state): the disconnected popup.
  virtual void ShowDisconnected(int state) = 0;
};

}  // namespace Game
