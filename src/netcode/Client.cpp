/*
 * Drives one client through request, response and connected states against the servers listed in a
 * connect token. Update stores the caller's time, reports queued state changes, then receives,
 * checks timeouts and sends, in that order. Connect only prepares the attempt, so the first
 * request leaves in the next Update. Received packets and timeouts move the state through
 * SetState, and SendPackets chooses what to send from the state they leave behind.
 */
#include "netcode/Client.h"

#include <algorithm>
#include <cstring>

#include "netcode/ByteReader.h"
#include "netcode/ByteWriter.h"
#include "netcode/Crypto.h"
#include "netcode/Packet.h"
#include "netcode/Transport.h"

namespace netcode {

namespace {

bool IsConnecting(ClientState s) {
  return s == ClientState::SendingConnectionRequest || s == ClientState::SendingConnectionResponse;
}

}  // namespace

Client::Client(Transport& transport, const ClientConfig& config)
    : transport_(transport), config_(config) {
  // With a limit of 0 or less, ReceivePackets would never read a datagram.
  config_.maxReceivesPerUpdate = std::max(config_.maxReceivesPerUpdate, 1);
  crypto::Initialize();
}

// Setting the current state again does nothing, so no callback fires. state_ changes before the
// callback runs, so a callback that asks for State() sees the new value.
void Client::SetState(ClientState state) {
  if (state == state_) return;
  const ClientState previous = state_;
  state_ = state;
  if (inUpdate_) {
    if (onState_) onState_(previous, state);
    return;
  }
  if (pendingCount_ == static_cast<int>(pending_.size())) {
    // Nobody has ticked through many changes: keep the oldest ones and the latest.
    pending_.back().second = state;
    // The last pair keeps its original `previous`, so it may span several changes.
    return;
  }
  pending_[static_cast<std::size_t>(pendingCount_++)] = {previous, state};
}

ClientState Client::Connect(std::span<const std::uint8_t> token, double time) {
  // Must run before token_ is replaced: the disconnect packets need the old token's key and the
  // old server address.
  if (static_cast<int>(state_) > 0) Disconnect();
  time_ = time;
  auto parsed = ConnectToken::Read(token);
  if (!parsed) {
    SetState(ClientState::InvalidConnectToken);
    return state_;
  }
  token_ = *parsed;
  // Set once per Connect and not per address, so the token's lifetime covers the whole walk
  // through the server list.
  connectStartTime_ = time;
  StartAddress(0);
  return state_;
}

// Restarts the handshake with entry `index`, which callers keep below numServerAddresses. Replay
// history and slot data belong to the previous server and are cleared.
void Client::StartAddress(int index) {
  serverIndex_ = index;
  serverAddress_ = token_.serverAddresses[static_cast<std::size_t>(index)];
  replay_.Reset();
  lastReceiveTime_ = time_;
  lastSendTime_ = time_ - 2 * kPacketSendInterval;  // the first request goes out at once
  clientIndex_ = 0;
  maxClients_ = 0;
  // If the previous address never sent a challenge, the state is already this one and no callback
  // runs.
  SetState(ClientState::SendingConnectionRequest);
}

void Client::Update(double time) {
  time_ = time;
  // Set before the loop so that a state change made by a callback is reported directly and does
  // not grow pending_ while it is being walked.
  inUpdate_ = true;
  for (int i = 0; i < pendingCount_; ++i) {
    if (onState_)
      onState_(pending_[static_cast<std::size_t>(i)].first,
               pending_[static_cast<std::size_t>(i)].second);
  }
  pendingCount_ = 0;
  ReceivePackets();
  CheckTimeouts();
  SendPackets();
  inUpdate_ = false;
}

void Client::ReceivePackets() {
  for (int i = 0; i < config_.maxReceivesPerUpdate; ++i) {
    Address from;
    const auto size = transport_.ReceiveFrom(from, receiveBuffer_);
    if (!size) return;
    // Each datagram is handled completely before the next receive overwrites receiveBuffer_.
    HandleDatagram(from, std::span(receiveBuffer_.data(), *size));
  }
}

void Client::HandleDatagram(const Address& from, std::span<std::uint8_t> datagram) {
  // Not connecting or connected: stragglers (the rest of a server's disconnect burst, late
  // payloads) are expected and not worth a log line.
  if (!IsConnecting(state_) && state_ != ClientState::Connected) return;
  if (!(from == serverAddress_)) return Drop(DropReason::UnknownSender);
  ReadContext context;
  context.protocolId = token_.protocolId;
  context.allowedTypes = kClientAcceptedTypes;
  context.key = &token_.serverToClientKey;
  context.replay = &replay_;
  Packet packet;
  DropReason reason{};
  if (!ReadPacket(datagram, context, packet, reason)) return Drop(reason);

  switch (packet.type) {
    case PacketType::ConnectionDenied:
      if (!IsConnecting(state_)) return Drop(DropReason::Unexpected);
      SetState(ClientState::ConnectionDenied);
      return;
    case PacketType::ConnectionChallenge: {
      // Several requests may each draw a challenge; the first one accepted is kept and later ones
      // are dropped.
      if (state_ != ClientState::SendingConnectionRequest) return Drop(DropReason::Unexpected);
      ByteReader r(packet.body);
      challengeSequence_ = r.U64();
      r.Bytes(challengeToken_);
      lastReceiveTime_ = time_;
      lastSendTime_ = time_ - 2 * kPacketSendInterval;  // answer at once
      SetState(ClientState::SendingConnectionResponse);
      return;
    }
    case PacketType::KeepAlive: {
      if (state_ == ClientState::SendingConnectionRequest) return Drop(DropReason::Unexpected);
      lastReceiveTime_ = time_;
      // The first keep-alive after a response completes the handshake. Later ones only refresh the
      // receive time.
      if (state_ == ClientState::SendingConnectionResponse) {
        ByteReader r(packet.body);
        // Clearing the top bit keeps the int non-negative: 0xffffffff becomes 2147483647.
        clientIndex_ = static_cast<int>(r.U32() & 0x7fffffffu);
        maxClients_ = static_cast<int>(r.U32() & 0x7fffffffu);
        SetState(ClientState::Connected);
      }
      return;
    }
    case PacketType::Payload:
      if (state_ != ClientState::Connected) return Drop(DropReason::Unexpected);
      lastReceiveTime_ = time_;
      if (onPayload_) onPayload_(packet.body);
      return;
    case PacketType::Disconnect:
      if (state_ != ClientState::Connected) return Drop(DropReason::Unexpected);
      // Changes the state directly instead of calling Disconnect(), so no disconnect packets go
      // back.
      SetState(ClientState::Disconnected);
      return;
    case PacketType::ConnectionRequest:
    case PacketType::ConnectionResponse:
      break;
  }
  Drop(DropReason::TypeNotAllowed);
}

void Client::CheckTimeouts() {
  if (IsConnecting(state_)) {
    // A token created at 1000 and expiring at 1030 allows 30 seconds from Connect, whatever base
    // the caller's clock has. The unsigned subtraction cannot wrap, because ConnectToken::Read
    // rejects create > expire.
    const double lifetime = static_cast<double>(token_.expireTimestamp - token_.createTimestamp);
    if (connectStartTime_ + lifetime <= time_) {
      SetState(ClientState::ConnectTokenExpired);
      return;
    }
  }
  // Placed after the expiry check, so a token without a timeout can still expire while connecting.
  if (token_.timeoutSeconds < 0) return;
  if (!IsConnecting(state_) && state_ != ClientState::Connected) return;
  // With a 5-second timeout and the last receive at 12.0, time 17.0 still passes and anything
  // later times out.
  if (lastReceiveTime_ + token_.timeoutSeconds >= time_) return;
  if (state_ == ClientState::Connected) {
    SetState(ClientState::ConnectionTimedOut);
  } else if (serverIndex_ + 1 < token_.numServerAddresses) {
    StartAddress(serverIndex_ + 1);
  } else {
    SetState(state_ == ClientState::SendingConnectionRequest
                 ? ClientState::ConnectionRequestTimedOut
                 : ClientState::ConnectionResponseTimedOut);
  }
}

void Client::SendPackets() {
  // Payloads also move lastSendTime_, so a keep-alive goes out only after 0.1 seconds without any
  // other send.
  if (lastSendTime_ + kPacketSendInterval > time_) return;
  switch (state_) {
    case ClientState::SendingConnectionRequest: {
      auto request = std::span(sendBuffer_).first<kConnectionRequestBytes>();
      // A request does not go through SendEncrypted and takes no number from sequence_.
      const std::size_t size = WriteConnectionRequest(token_, request);
      transport_.SendTo(serverAddress_, request.first(size));
      lastSendTime_ = time_;
      return;
    }
    case ClientState::SendingConnectionResponse: {
      std::array<std::uint8_t, kChallengeBodyBytes> body{};
      ByteWriter w(body);
      w.U64(challengeSequence_);
      w.Bytes(challengeToken_);
      SendEncrypted(PacketType::ConnectionResponse, body);
      return;
    }
    case ClientState::Connected: {
      // The client's keep-alive body is zeros; slot and slot count are the server's to tell.
      const std::array<std::uint8_t, kKeepAliveBodyBytes> body{};
      SendEncrypted(PacketType::KeepAlive, body);
      return;
    }
    default:
      return;
  }
}

// The sequence advances even when the transport refuses the datagram, so a retry never seals under
// a used number.
bool Client::SendEncrypted(PacketType type, std::span<const std::uint8_t> body) {
  const std::size_t size = WritePacket(type, sequence_++, body, token_.protocolId,
                                       token_.clientToServerKey, sendBuffer_);
  lastSendTime_ = time_;
  return transport_.SendTo(serverAddress_, std::span(sendBuffer_.data(), size));
}

SendResult Client::SendPayload(std::span<const std::uint8_t> payload) {
  if (state_ != ClientState::Connected) return SendResult::NotConnected;
  if (payload.empty()) return SendResult::PayloadEmpty;
  if (payload.size() > kMaxPayloadBytes) return SendResult::PayloadTooLarge;
  return SendEncrypted(PacketType::Payload, payload) ? SendResult::Sent
                                                     : SendResult::TransportFailed;
}

// Called in an error state, this sends nothing and just returns the client to Disconnected.
void Client::Disconnect() {
  if (state_ == ClientState::SendingConnectionResponse || state_ == ClientState::Connected) {
    // From the response on the server may already hold a slot for us; tell it to free it.
    for (int i = 0; i < kDisconnectPacketCount; ++i) SendEncrypted(PacketType::Disconnect, {});
  }
  SetState(ClientState::Disconnected);
}

}  // namespace netcode
