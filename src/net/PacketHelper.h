#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "schema/UDPPackets_generated.h"

namespace net {

// The game requests the player's actions make: each builds its message table, finishes it and
// sends it reliably through the channel, then logs its analytics event where it has one. No state,
// no argument checks; with no channel nothing is sent. Main thread.
class PacketHelper {
 public:
  using Sender = std::function<void(UDPPackets::GameUDPEndpoints endpoint,
                                    std::span<const std::uint8_t> buffer, bool reliable)>;

  // The join of the match the connect token leads to; `roomID`, when given, is the code the
  // player typed, which the server checks against that room. Empty: the empty table.
  static void SendJoinMatch(std::string_view roomID = "");
  static void SendEnterVent(std::uint8_t ventIndex);
  static void SendNavigateToVent(std::uint8_t ventIndex);
  static void SendExitVent(std::uint8_t ventIndex);
  static void SendKillPlayer(std::uint8_t playerNumber);
  static void SendEmergencyMeeting(std::uint8_t playerNumber);
  static void SendReportDeadbody(std::uint8_t playerNumber);
  static void SendChatMessage(std::uint8_t playerNumber, std::string_view message);
  // `vote` travels as a signed byte: 255 (a skip) goes out as -1.
  static void SendVote(std::uint8_t playerNumber, std::uint8_t vote);
  static void SendStartTask(std::uint8_t taskID);
  static void SendEndTask(std::uint8_t taskID);
  static void SendPlayerCustomize(std::uint8_t colorIndex);
  static void SendSabotage(std::uint8_t sabotageID);
  static void SendSabotageStartTask(std::uint8_t taskID);
  static void SendSabotageEndTask(std::uint8_t sabotageId, std::uint8_t taskID);
  static void SendSensorsAccess();
  static void SendCameraAccess();
  static void SendCameraRelease();
  static void SendSensorsRelease();
  // The local figure's inputs, built by the figure itself: sent unreliably (each carries the
  // unconfirmed ones again).
  static void SendInputState(std::span<const std::uint8_t> message);

  // Replaces where requests go (empty: the UDPManager instance, the default) and returns the
  // previous sender, so a test can observe the bytes and put it back.
  static Sender SetSender(Sender sender);

 private:
  // Builds one table with `make`, finishes it without identifier and delivers it (Deliver).
  template <typename Make>
  static void Build(UDPPackets::GameUDPEndpoints endpoint, Make make);
  static void Deliver(UDPPackets::GameUDPEndpoints endpoint, std::span<const std::uint8_t> buffer);
};

}  // namespace net
