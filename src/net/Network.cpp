/*
 * Packs a service name, an endpoint name and an optional finished table into router envelope
 * bytes, and sorts received envelopes out to their handlers. Going out, JoinRouter and the
 * heartbeat reply pass through Send, which builds the envelope and leaves it to NetworkManager to
 * decide from the connection state whether it may go. Coming in, ReadPacket has to come before
 * OnMessage, which reads the envelope without verifying it again. The notice hook is the one piece
 * of state kept here.
 */
#include "net/Network.h"

#include <string>

#include "engine/Prefs.h"
#include "net/DropLog.h"
#include "net/NetworkManager.h"
#include "net/PlatformManager.h"
#include "net/UserManager.h"
#include "schema/AlignedBytes.h"
#include "schema/Packets_generated.h"

namespace net {
namespace {

// A function-local static is built on first use, so the hook can be set even during another file's
// static initialisation.
Network::NoticeHook& Hook() {
  static Network::NoticeHook hook;
  return hook;
}

// An absent string reads as empty and so matches no named service or endpoint. The view points
// into the envelope's buffer and must not outlive it.
std::string_view View(const flatbuffers::String* s) {
  return s == nullptr ? std::string_view{} : std::string_view(s->data(), s->size());
}

}  // namespace

void Network::Connect() {
  if (NetworkManager* manager = NetworkManager::Make()) manager->Connect();
}

void Network::Disconnect() {
  NetworkManager* manager = NetworkManager::i();
  if (manager != nullptr && manager->IsConnected()) manager->Reload();
}

void Network::Send(std::string_view service, std::string_view endpoint,
                   std::span<const std::uint8_t> data, int sequenceID) {
  NetworkManager* manager = NetworkManager::i();
  if (manager == nullptr) return;
  const std::vector<std::uint8_t> packet = CreatePacket(service, endpoint, data, sequenceID);
  // The exemption looks at the endpoint alone, whatever the service. Other packets sent before the
  // acknowledgement are dropped, not queued.
  manager->SendMessageToRouter(packet, endpoint == "JO");
}

std::vector<std::uint8_t> Network::CreatePacket(std::string_view service, std::string_view endpoint,
                                                std::span<const std::uint8_t> data, int sequenceID,
                                                std::string_view userID) {
  flatbuffers::FlatBufferBuilder fbb(64 + data.size());
  // Strings and the payload vector must be written before PacketBuilder starts its table, since
  // FlatBuffers forbids creating them while a table is under construction.
  const auto serviceOffset = fbb.CreateString(service.data(), service.size());
  const auto endpointOffset = fbb.CreateString(endpoint.data(), endpoint.size());
  flatbuffers::Offset<flatbuffers::Vector<std::uint8_t>> payloadOffset;
  if (!data.empty()) payloadOffset = skarvel::schema::CreateAlignedBytes(fbb, data);
  flatbuffers::Offset<flatbuffers::String> userOffset;
  if (!userID.empty()) userOffset = fbb.CreateString(userID.data(), userID.size());
  Packets::PacketBuilder builder(fbb);
  builder.add_Service(serviceOffset);
  builder.add_Endpoint(endpointOffset);
  if (!data.empty()) builder.add_Payload(payloadOffset);
  builder.add_SequenceID(sequenceID);
  if (!userID.empty()) builder.add_UserID(userOffset);
  fbb.Finish(builder.Finish());
  return {fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize()};
}

void Network::JoinRouter() {
  PlatformManager* platform = PlatformManager::Make();
  const UserManager* users = UserManager::i();
  const std::string userId = users != nullptr
                                 ? users->RouterJoinId()
                                 : engine::Prefs::Shared().GetString(UserManager::kUserIdKey);
  flatbuffers::FlatBufferBuilder fbb(256);
  const auto version = fbb.CreateString(platform->GetBuildVersion());
  const auto device = fbb.CreateString(platform->GetDeviceID());
  const auto user = fbb.CreateString(userId);
  fbb.Finish(Packets::CreateRouterJoin(fbb, platform->GetPlatform(), version, device, user));
  // Send copies the finished table into an envelope, so the local builder may go when this
  // returns.
  Send("r", "JO", {fbb.GetBufferPointer(), fbb.GetSize()});
}

const Packets::Packet* Network::ReadPacket(std::span<const std::uint8_t> bytes,
                                           skarvel::schema::AlignedBytes& scratch) {
  const Packets::Packet* packet = scratch.Verify<Packets::Packet>(bytes);
  if (packet == nullptr) {
    DropLog::Drop("router envelope failed verification");
    return nullptr;
  }
  // A service is demanded here but an endpoint is not: a router envelope without one ends as an
  // unknown-endpoint drop in ProcessRouterPayload.
  if (packet->Service() == nullptr) {
    DropLog::Drop("router envelope without service");
    return nullptr;
  }
  return packet;
}

bool Network::IsRouterEndpoint(const Packets::Packet& packet, std::string_view endpoint) {
  return View(packet.Service()) == "r" && View(packet.Endpoint()) == endpoint;
}

void Network::OnMessage(const Packets::Packet& packet) {
  const std::string_view service = View(packet.Service());
  const std::string_view endpoint = View(packet.Endpoint());
  if (service == "r") {
    ProcessRouterPayload(endpoint);
  } else if (service == "u") {
    ProcessUserServerPayload(endpoint, skarvel::schema::Bytes(packet.Payload()));
  } else if (service != "g" && service != "s") {
    DropLog::Drop("router envelope of an unknown service");
  }
}

void Network::ProcessRouterPayload(std::string_view endpoint) {
  if (endpoint == "JA") {
    if (UserManager* users = UserManager::i()) users->OnRouterAck();
  } else if (endpoint == "HB") {
    // A heartbeat that arrives before "JA" still resets the manager's missed count, but this reply
    // is then dropped, because only "JO" may leave before the join is acknowledged.
    Send("r", "HBA");
  } else if (endpoint == "FU") {
    if (Hook()) Hook()(Notice::Update);
  } else if (endpoint == "SE") {
    if (Hook()) Hook()(Notice::ServerError);
  } else {
    DropLog::Drop("router envelope of an unknown router endpoint");
  }
}

void Network::ProcessUserServerPayload(std::string_view endpoint,
                                       std::span<const std::uint8_t> payload) {
  if (UserManager* users = UserManager::i()) users->OnMessage(endpoint, payload);
}

void Network::SetNoticeHook(NoticeHook hook) { Hook() = std::move(hook); }

}  // namespace net
