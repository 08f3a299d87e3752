#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "net/ChannelLinks.h"

namespace ui {

// Joins the network to the game: the router's new-game answer connects the game-server
// channel (with this connector as its consumer); the channel's join answer fills the match state
// and the level loader's ready flag; every other received message goes to the match state; the main
// menu's join requests go out through the request builders. A lost game-server connection
// during a match opens the disconnection dialog (its button returns to the main menu). Install()
// once at start-up; main thread only.
class MatchConnector final : public net::ChannelLinks {
 public:
  // Wires the hand-overs (idempotent). The connector lives for the whole process.
  static void Install();
  static MatchConnector& Instance();

  // Lost connections seen (ShowDisconnected).
  int Disconnects() const { return disconnects_; }

  void ServerAccepted() override {}
  void JoinRefused(std::string_view) override {}
  // Applies the answer to the match state (made if need be), whose checks decide; on success the
  // waiting menu may activate the game scene. The channel stores the joined player and room in
  // the account itself once this returns true.
  bool JoinAccepted(const UDPPackets::JoinMatchAck& ack) override;
  void OnMessage(UDPPackets::GameUDPEndpoints endpoint, std::span<const std::uint8_t> payload,
                 std::uint16_t sequence) override;
  void ShowDisconnected(int state) override;

 private:
  using Buffer = std::vector<std::uint8_t>;
  // A buffer no one else holds any more, reused so world states allocate nothing once warm;
  // null when kMaxBuffers are all held.
  std::shared_ptr<Buffer> FreeBuffer();
  static constexpr std::size_t kMaxBuffers = 256;

  std::vector<std::shared_ptr<Buffer>> buffers_;
  std::size_t nextBuffer_ = 0;
  int disconnects_ = 0;
};

}  // namespace ui
