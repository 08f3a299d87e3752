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
// menu's join requests go out through the request builders. A game-server connection lost while
// the match runs starts a rejoin: the router is asked again with the account (a few attempts,
// each shown on the HUD's notice line), the server gives back the same seat and sends the state
// of the match, which the scene's features apply; when no attempt gets the seat back, or the
// match is not running, the disconnection dialog opens (its button returns to the main menu).
// Install() once at start-up; main thread only.
class MatchConnector final : public net::ChannelLinks {
 public:
  // Wires the hand-overs (idempotent). The connector lives for the whole process.
  static void Install();
  static MatchConnector& Instance();

  // Attempts of one rejoin, and how long each waits for the seat before the next one.
  static constexpr int kRejoinAttempts = 8;
  static constexpr double kRejoinAttemptSeconds = 6.0;

  // Lost connections seen (ShowDisconnected).
  int Disconnects() const { return disconnects_; }

  // The match scene's connection watch: the connection of a running match is gone. True when a
  // rejoin started (or runs already); false when the dialog is the answer. `now`: seconds of
  // real time.
  bool BeginRejoin(double now);
  // Advances a running rejoin: a new attempt when the last one's time is up, the new-game
  // request once the router answers; the dialog after the last attempt. Once a frame.
  void StepRejoin(double now);
  bool Rejoining() const { return rejoin_.active; }
  // Rejoins that got the seat back, and attempts made in all.
  int Rejoins() const { return rejoins_; }
  int RejoinAttempts() const { return rejoinAttempts_; }

  void ServerAccepted() override;
  void JoinRefused(std::string_view message) override;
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

  // Ends a rejoin that could not get the seat back: the dialog.
  void GiveUpRejoin(const char* why);

  struct Rejoin {
    bool active = false;
    int attempt = 0;
    double nextAttemptAt = 0.0;
    bool askRouter = false;  // the new-game request waits for the router's answer to the join
  };

  std::vector<std::shared_ptr<Buffer>> buffers_;
  std::size_t nextBuffer_ = 0;
  int disconnects_ = 0;
  Rejoin rejoin_;
  int rejoins_ = 0;
  int rejoinAttempts_ = 0;
};

}  // namespace ui
