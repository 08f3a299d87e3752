#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "schema/UDPPackets_generated.h"

namespace net {

// What the message channel hands on, all of it on the main thread: the connected notice, the
// join answer, every other received message, and the disconnected popup. The pieces behind these
// calls (account manager, match state, level loader, popups) plug in here; tests observe the calls.
class ChannelLinks {
 public:
  virtual ~ChannelLinks() = default;

  // The client has become connected: event "n-usa".
  virtual void ServerAccepted() = 0;
  // The join was refused: event "g-rjf" with the server's text.
  virtual void JoinRefused(std::string_view message) = 0;

  // An accepted join answer, verified against its table: the consumer checks it (the own
  // player number above all) and, when it passes, fills the match state and lets the waiting
  // menu activate the game scene. False when the checks refuse it; the consumer has then
  // reported the refusal ("g-rjf") itself.
  virtual bool JoinAccepted(const UDPPackets::JoinMatchAck& ack) = 0;

  // Every received message but Ack and JoinMatch: the match state's dispatcher. The payload has
  // passed the verifier for the endpoint's table (empty: every field at its default) and is
  // valid only during the call.
  virtual void OnMessage(UDPPackets::GameUDPEndpoints endpoint,
                         std::span<const std::uint8_t> payload, std::uint16_t sequence) = 0;

  // The client fell into an error state (negative netcode.io state): the disconnected popup.
  virtual void ShowDisconnected(int state) = 0;
};

}  // namespace net
