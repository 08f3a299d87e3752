#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "match/Singleton.h"
#include "net/ChannelLinks.h"
#include "net/MessageChannel.h"
#include "netcode/Address.h"

namespace netcode {
class Transport;
}

namespace net {

// The client's single channel to the game server during a match: a process-wide component that
// owns the UDP socket and the message channel (MessageChannel.h) and plugs the channel into the
// game: "n-usa" and "g-rjf" on the event bus, the join answer and received messages to the
// consumer set with SetConsumer (the match state and the level loader), and, once the consumer
// took a join answer, the joined player number and room code to the account manager; hand-overs
// through the MainThreadExecuter's queues. Made on the first connect token, kept across scene
// changes.
class UDPManager final : public Game::Singleton<UDPManager>, private ChannelLinks {
 public:
  UDPManager();
  ~UDPManager() override;

  // Main thread. Connects with the token and the router's server time (whole seconds).
  void ConnectToServer(std::span<const std::uint8_t> connectToken, std::uint64_t serverTime);
  void DisconnectFromServer();
  void Reset();
  void StartReplay(float startDelay = 0.1f, float repeatRate = 0.2f);
  void StopReplay();
  // Main thread. `buffer`: the finished message table, empty for a message without a body.
  void Send(UDPPackets::GameUDPEndpoints endpoint, std::span<const std::uint8_t> buffer,
            bool reliable = false);
  void SetUserId(std::string userId);

  // Where received messages, the join's effects and the disconnected popup go; null: nowhere
  // (the events still go out). The consumer must outlive its registration.
  void SetConsumer(ChannelLinks* consumer) { consumer_ = consumer; }

  // Disconnects the live instance's client and forgets the instance.
  static void Destroy();

  // Registers with the account manager as the receiver of new-game answers: the first one makes
  // the channel; each connects it with the current user's ID on every message. Start-up calls
  // this once.
  static void InstallChannelHandOver();

  // Null until the socket opened. The socket is IPv4 until a token names an IPv6 server; a
  // token of the other family replaces socket and channel.
  MessageChannel* Channel() { return channel_.get(); }

 protected:
  void OnInstanceAwake() override;
  void OnInstanceDestroy() override;

 private:
  class ExecuterPoster;

  // (Re)opens the socket, wildcard-bound in `family`, and a channel on it; false when the socket
  // cannot be opened (logged), leaving no channel.
  bool OpenSocket(netcode::AddressType family);

  // ChannelLinks, on the main thread.
  void ServerAccepted() override;
  void JoinRefused(std::string_view message) override;
  bool JoinAccepted(const UDPPackets::JoinMatchAck& ack) override;
  void OnMessage(UDPPackets::GameUDPEndpoints endpoint, std::span<const std::uint8_t> payload,
                 std::uint16_t sequence) override;
  void ShowDisconnected(int state) override;

  ChannelLinks* consumer_ = nullptr;
  std::unique_ptr<MainThreadPoster> poster_;
  std::unique_ptr<netcode::Transport> transport_;
  std::unique_ptr<MessageChannel> channel_;
  std::string userId_;
};

}  // namespace net
