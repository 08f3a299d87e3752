/*
 * Turns player actions into serialized FlatBuffers messages and hands them to one destination. A
 * request method picks an endpoint and a table constructor, Build serializes the table, and
 * Deliver passes the bytes to the installed sender or, when none is set, to the UDPManager
 * instance. Camera and sensor requests skip Build because the endpoint alone says everything;
 * input state skips it because it arrives already serialized. Analytics events are logged after
 * delivery, whether or not a channel was there to take the message.
 */
#include "net/PacketHelper.h"

#include <string>

#include "match/GameEvents.h"
#include "net/UDPManager.h"
#include "schema/Buffers.h"

namespace net {

namespace {

using E = UDPPackets::GameUDPEndpoints;

// A function-local static is built on first use, so a sender can be installed even during the
// static initialization of another file. An empty function means the default route.
PacketHelper::Sender& CurrentSender() {
  static PacketHelper::Sender sender;
  return sender;
}

// Keeps the bit pattern for schema fields declared as signed bytes: 0 to 127 stay as they are, 128
// becomes -128 and 255 becomes -1.
std::int8_t Signed(std::uint8_t value) { return static_cast<std::int8_t>(value); }

// Builds one table with `make`, finishes it without identifier and sends it reliably.
}  // namespace

// The template can be defined here rather than in the header because it is private and its callers
// are all below.
template <typename Make>
void PacketHelper::Build(E endpoint, Make make) {
  // 64 is only the initial capacity in bytes; the builder grows when a message, such as a long
  // chat text, needs more.
  flatbuffers::FlatBufferBuilder builder(64);
  // FlatBuffers cannot create a string while a table is open, so `make` has to create its strings
  // before it calls the table constructor.
  builder.Finish(make(builder));
  // The bytes are good only during this call, since the builder dies when Build returns; a sender
  // that wants them later must copy them.
  PacketHelper::Deliver(endpoint, skarvel::schema::Bytes(builder));
}

namespace {

// Appends the value in decimal, so "enter_vent_" with 3 logs "enter_vent_3".
void LogNumbered(std::string_view prefix, int value) {
  std::string name(prefix);
  name += std::to_string(value);
  Game::GameEvents::LogAnalyticsEvent(name);
}

}  // namespace

// A moved-from std::function is left in an unspecified state, so the slot must be assigned right
// after the move. An empty result stands for the default route, and passing it back restores that
// route.
PacketHelper::Sender PacketHelper::SetSender(Sender sender) {
  Sender previous = std::move(CurrentSender());
  CurrentSender() = std::move(sender);
  return previous;
}

// An installed sender replaces the channel entirely: the two never both receive a request. The
// final true asks for reliable delivery.
void PacketHelper::Deliver(E endpoint, std::span<const std::uint8_t> buffer) {
  if (Sender& sender = CurrentSender()) {
    sender(endpoint, buffer, true);
  } else if (UDPManager* channel = UDPManager::i()) {
    channel->Send(endpoint, buffer, true);
  }
}

void PacketHelper::SendJoinMatch(std::string_view roomID) {
  Build(E::JoinMatch, [roomID](auto& b) {
    // A null offset makes the table constructor leave the field out, so an empty code is absent on
    // the wire rather than present as an empty string.
    const auto room = roomID.empty() ? flatbuffers::Offset<flatbuffers::String>()
                                     : b.CreateString(roomID.data(), roomID.size());
    return UDPPackets::CreateJoinMatch(b, room);
  });
}

void PacketHelper::SendEnterVent(std::uint8_t ventIndex) {
  Build(E::EnterVent, [&](auto& b) { return UDPPackets::CreateEnterVent(b, ventIndex); });
  LogNumbered("enter_vent_", ventIndex);
}

void PacketHelper::SendNavigateToVent(std::uint8_t ventIndex) {
  Build(E::NavigateToVent, [&](auto& b) { return UDPPackets::CreateNavigateToVent(b, ventIndex); });
  LogNumbered("navigate_to_vent_", ventIndex);
}

void PacketHelper::SendExitVent(std::uint8_t ventIndex) {
  Build(E::ExitVent, [&](auto& b) { return UDPPackets::CreateExitVent(b, ventIndex); });
  LogNumbered("exit_vent_", ventIndex);
}

void PacketHelper::SendKillPlayer(std::uint8_t playerNumber) {
  Build(E::KillPlayer, [&](auto& b) { return UDPPackets::CreateKillPlayer(b, playerNumber); });
  LogNumbered("kill_player_", playerNumber);
}

void PacketHelper::SendEmergencyMeeting(std::uint8_t playerNumber) {
  Build(E::EmergencyMeeting,
        [&](auto& b) { return UDPPackets::CreateEmergencyMeeting(b, playerNumber); });
  Game::GameEvents::LogAnalyticsEvent("meeting_call_emergency");
}

void PacketHelper::SendReportDeadbody(std::uint8_t playerNumber) {
  Build(E::ReportBody, [&](auto& b) { return UDPPackets::CreateReportBody(b, playerNumber); });
  Game::GameEvents::LogAnalyticsEvent("meeting_call_report");
}

void PacketHelper::SendChatMessage(std::uint8_t playerNumber, std::string_view message) {
  Build(E::ChatMessage, [&](auto& b) {
    // Written even when empty: an empty text is present on the wire.
    const auto text = b.CreateString(message.data(), message.size());
    return UDPPackets::CreateChatMessage(b, playerNumber, text, 0);
  });
  // The event name carries neither the text nor the player number.
  Game::GameEvents::LogAnalyticsEvent("meeting_messages");
}

void PacketHelper::SendVote(std::uint8_t playerNumber, std::uint8_t vote) {
  Build(E::RegisterVote,
        [&](auto& b) { return UDPPackets::CreateRegisterVote(b, playerNumber, Signed(vote)); });
  Game::GameEvents::LogAnalyticsEvent("meeting_votes");
}

void PacketHelper::SendStartTask(std::uint8_t taskID) {
  Build(E::TaskStart, [&](auto& b) { return UDPPackets::CreateTaskStart(b, Signed(taskID)); });
}

void PacketHelper::SendEndTask(std::uint8_t taskID) {
  Build(E::TaskEnd, [&](auto& b) { return UDPPackets::CreateTaskEnd(b, Signed(taskID)); });
}

void PacketHelper::SendPlayerCustomize(std::uint8_t colorIndex) {
  Build(E::PlayerCustomize,
        [&](auto& b) { return UDPPackets::CreatePlayerCustomize(b, colorIndex); });
}

// The message and the log show large IDs differently: 200 travels as -56 but is logged as
// "sabotage_start_200".
void PacketHelper::SendSabotage(std::uint8_t sabotageID) {
  Build(E::Sabotage, [&](auto& b) { return UDPPackets::CreateSabotage(b, Signed(sabotageID)); });
  LogNumbered("sabotage_start_", sabotageID);
}

void PacketHelper::SendSabotageStartTask(std::uint8_t taskID) {
  Build(E::SabotageTaskStart,
        [&](auto& b) { return UDPPackets::CreateSabotageTaskStart(b, Signed(taskID)); });
}

// Both arguments are plain bytes, so swapping them compiles without a warning; the sabotage comes
// first, then the task.
void PacketHelper::SendSabotageEndTask(std::uint8_t sabotageId, std::uint8_t taskID) {
  Build(E::SabotageTaskEnd, [&](auto& b) {
    return UDPPackets::CreateSabotageTaskEnd(b, Signed(sabotageId), Signed(taskID));
  });
}

void PacketHelper::SendSensorsAccess() { Deliver(E::AccessSensors, {}); }
void PacketHelper::SendCameraAccess() { Deliver(E::AccessCamera, {}); }
void PacketHelper::SendCameraRelease() { Deliver(E::ReleaseCamera, {}); }
void PacketHelper::SendSensorsRelease() { Deliver(E::ReleaseSensors, {}); }

// Repeats the routing of Deliver because that one always asks for reliable delivery; a change to
// the routing has to be made in both.
void PacketHelper::SendInputState(std::span<const std::uint8_t> message) {
  if (Sender& sender = CurrentSender()) {
    sender(E::InputState, message, false);
  } else if (UDPManager* channel = UDPManager::i()) {
    channel->Send(E::InputState, message, false);
  }
}

}  // namespace net
