// A game client made only of our protocol code (netcode.io client, the channel rules of
// ClientLink from the client's side, the message schemas): it connects with a token, sends what
// a test scripts and keeps every message it receives. Shared by the server tests and the
// benchmark.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "netcode/Netcode.h"
#include "schema/AlignedBytes.h"
#include "schema/UDPPackets_generated.h"
#include "server/ClientLink.h"

namespace server::test {

class ScriptedClient {
 public:
  struct Message {
    UDPPackets::GameUDPEndpoints endpoint;
    std::vector<std::uint8_t> payload;
    std::uint16_t sequence = 0;
  };

  explicit ScriptedClient(std::unique_ptr<netcode::Transport> transport)
      : transport_(std::move(transport)),
        client_(*transport_),
        link_(
            ClientLink::Side::Client,
            [this](std::span<const std::uint8_t> datagram) {
              if (client_.Connected()) client_.SendPayload(datagram);
            },
            [this](UDPPackets::GameUDPEndpoints endpoint, std::span<const std::uint8_t> payload,
                   std::uint16_t sequence) {
              ++receivedCount_;
              if (keep_)
                received_.push_back({endpoint, {payload.begin(), payload.end()}, sequence});
              if (onMessage_) onMessage_(endpoint, payload);
            }) {
    client_.SetPayloadCallback(
        [this](std::span<const std::uint8_t> bytes) { link_.Receive(bytes); });
  }

  void Connect(std::span<const std::uint8_t> token, double time) { client_.Connect(token, time); }
  void Update(double time) {
    client_.Update(time);
    link_.Update(time);
  }
  bool Connected() const { return client_.Connected(); }
  void Disconnect() { client_.Disconnect(); }

  void Send(UDPPackets::GameUDPEndpoints endpoint, const flatbuffers::FlatBufferBuilder& builder,
            bool reliable) {
    link_.Send(endpoint, {builder.GetBufferPointer(), builder.GetSize()}, reliable);
  }
  void SendJoin() {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(UDPPackets::CreateJoinMatch(b));
    Send(UDPPackets::GameUDPEndpoints::JoinMatch, b, true);
  }
  void SendColor(std::uint8_t color) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(UDPPackets::CreatePlayerCustomize(b, color));
    Send(UDPPackets::GameUDPEndpoints::PlayerCustomize, b, true);
  }
  // Raw bytes straight into the netcode.io connection.
  void SendRaw(std::span<const std::uint8_t> datagram) { client_.SendPayload(datagram); }

  // Messages received on `endpoint`, oldest first.
  std::vector<const Message*> On(UDPPackets::GameUDPEndpoints endpoint) const {
    std::vector<const Message*> out;
    for (const Message& m : received_) {
      if (m.endpoint == endpoint) out.push_back(&m);
    }
    return out;
  }
  // The table of the newest message on `endpoint`, verified; nullptr when none arrived.
  template <typename T>
  const T* Last(UDPPackets::GameUDPEndpoints endpoint) {
    const auto messages = On(endpoint);
    if (messages.empty()) return nullptr;
    return align_.Verify<T>(messages.back()->payload);
  }
  template <typename T>
  const T* Read(const Message& message) {
    return align_.Verify<T>(message.payload);
  }
  std::vector<Message>& Received() { return received_; }
  std::uint64_t ReceivedCount() const { return receivedCount_; }
  // Whether messages are kept for On/Last (long runs turn it off and watch them instead).
  void SetKeep(bool keep) { keep_ = keep; }
  void SetOnMessage(
      std::function<void(UDPPackets::GameUDPEndpoints, std::span<const std::uint8_t>)> onMessage) {
    onMessage_ = std::move(onMessage);
  }
  ClientLink& Link() { return link_; }
  netcode::Client& Netcode() { return client_; }

 private:
  std::unique_ptr<netcode::Transport> transport_;
  netcode::Client client_;
  ClientLink link_;
  std::vector<Message> received_;
  std::uint64_t receivedCount_ = 0;
  bool keep_ = true;
  std::function<void(UDPPackets::GameUDPEndpoints, std::span<const std::uint8_t>)> onMessage_;
  skarvel::schema::AlignedBytes align_;
};

}  // namespace server::test
