/*
 * Ties one UDP socket and the message channel built on it to the rest of the game. Calls from the
 * game go down through thin forwards that do nothing while there is no channel; the channel's
 * callbacks come back through the private ChannelLinks overrides to the event bus, the registered
 * consumer and the account manager. A connect token enters through the hand-over installed at
 * start-up, which makes the instance, sets the user ID and only then connects. The channel is
 * given the transport and the poster by reference, so it is destroyed before them and rebuilt
 * whenever the socket is.
 */
#include "net/UDPManager.h"

#include <optional>

#include "engine/Log.h"
#include "match/EventManager.h"
#include "match/MainThreadExecuter.h"
#include "net/UserManager.h"
#include "netcode/ConnectToken.h"
#include "netcode/UdpTransport.h"

namespace net {

class UDPManager::ExecuterPoster final : public MainThreadPoster {
 public:
  bool PostFixedUpdate(Utils::MainThreadQueue::Action action) override {
    return Game::MainThreadExecuter::PostFixedUpdate(std::move(action));
  }
  bool PostEndOfFrame(Utils::MainThreadQueue::Action action) override {
    return Game::MainThreadExecuter::PostEndOfFrame(std::move(action));
  }
};

UDPManager::UDPManager() = default;

// Defaulted in this file because the header only forward-declares netcode::Transport, and the
// unique_ptr needs the full type to delete it. Members are destroyed in reverse order of
// declaration, so the channel goes before the transport and the poster.
UDPManager::~UDPManager() = default;

namespace {

// The family of socket that reaches the servers a token names: IPv6 when any of them is (the
// wildcard IPv6 socket also reaches IPv4 servers), else IPv4. Nullopt for an unreadable token.
std::optional<netcode::AddressType> TokenFamily(std::span<const std::uint8_t> connectToken) {
  const auto token = netcode::ConnectToken::Read(connectToken);
  if (!token) return std::nullopt;
  // One IPv6 entry settles the answer wherever it stands: a list of IPv4, IPv4, IPv6 gives IPv6. A
  // token that names no server falls through to IPv4.
  for (int i = 0; i < token->numServerAddresses; ++i) {
    if (token->serverAddresses[static_cast<std::size_t>(i)].type == netcode::AddressType::IPv6) {
      return netcode::AddressType::IPv6;
    }
  }
  return netcode::AddressType::IPv4;
}

}  // namespace

void UDPManager::OnInstanceAwake() {
  // The poster must exist before OpenSocket, which dereferences it to build the channel.
  poster_ = std::make_unique<ExecuterPoster>();
  OpenSocket(netcode::AddressType::IPv4);
}

bool UDPManager::OpenSocket(netcode::AddressType family) {
  // The channel goes first because it was built on the transport that the next line destroys.
  channel_.reset();
  transport_.reset();
  const bool v6 = family == netcode::AddressType::IPv6;
  std::string error;
  // Port 0 lets the system pick a free local port. The literals are constants, so the parsed
  // address is dereferenced without a test.
  transport_ =
      netcode::UdpTransport::Open(*netcode::Address::Parse(v6 ? "[::]:0" : "0.0.0.0:0"), &error);
  if (!transport_) {
    engine::Log::Error("channel: cannot open an %s UDP socket: %s", v6 ? "IPv6" : "IPv4",
                       error.c_str());
    return false;
  }
  ChannelLinks& links = *this;
  channel_ = std::make_unique<MessageChannel>(*transport_, links, *poster_);
  // A new channel has not been told the user ID, so the remembered one is applied again after each
  // reopening.
  if (!userId_.empty()) channel_->SetUserId(userId_);
  return true;
}

void UDPManager::OnInstanceDestroy() {
  channel_.reset();
  transport_.reset();
}

void UDPManager::Destroy() {
  if (UDPManager* live = i()) {
    // Dropped here directly, so the channel is gone when this returns, whenever the engine runs
    // OnInstanceDestroy; the reset there then finds a null pointer and does nothing.
    live->channel_.reset();
    engine::Object::Destroy(live->gameObject());
  }
}

void UDPManager::InstallChannelHandOver() {
  net::UserManager::SetChannelHandOver(
      [](std::span<const std::uint8_t> connectToken, std::uint64_t serverTime) {
        UDPManager* manager = Make();
        if (const auto* account = net::UserManager::i(); account && account->CurrentUser) {
          manager->SetUserId(account->CurrentUser->ID);
        }
        manager->ConnectToServer(connectToken, serverTime);
      });
}

void UDPManager::ConnectToServer(std::span<const std::uint8_t> connectToken,
                                 std::uint64_t serverTime) {
  // A socket of one family cannot send to the other's servers: follow the token.
  const auto family = TokenFamily(connectToken);
  // An unreadable token leaves the socket as it is and still goes to the channel. A failed
  // OpenSocket needs no handling here, because it leaves `channel_` null and the next test skips
  // the connect.
  if (family && (!transport_ || transport_->LocalAddress().type != *family)) {
    OpenSocket(*family);
  }
  if (channel_) channel_->ConnectToServer(connectToken, serverTime);
}

void UDPManager::DisconnectFromServer() {
  if (channel_) channel_->DisconnectFromServer();
}

void UDPManager::Reset() {
  if (channel_) channel_->Reset();
}

void UDPManager::StartReplay(float startDelay, float repeatRate) {
  if (channel_) {
    channel_->StartReplay(static_cast<double>(startDelay), static_cast<double>(repeatRate));
  }
}

void UDPManager::StopReplay() {
  if (channel_) channel_->StopReplay();
}

void UDPManager::Send(UDPPackets::GameUDPEndpoints endpoint, std::span<const std::uint8_t> buffer,
                      bool reliable) {
  if (channel_) channel_->Send(endpoint, buffer, reliable);
}

void UDPManager::SetUserId(std::string userId) {
  // Kept as a copy for channels opened later, before the argument is moved into the present one.
  userId_ = userId;
  if (channel_) channel_->SetUserId(std::move(userId));
}

void UDPManager::ServerAccepted() {
  if (auto* events = Game::EventManager::i()) events->Dispatch(Game::EventNames::ServerAccepted);
  if (consumer_) consumer_->ServerAccepted();
}

void UDPManager::JoinRefused(std::string_view message) {
  if (auto* events = Game::EventManager::i()) {
    events->Dispatch(Game::EventNames::RoomJoinFailed, std::string(message));
  }
  if (consumer_) consumer_->JoinRefused(message);
}

bool UDPManager::JoinAccepted(const UDPPackets::JoinMatchAck& ack) {
  // The account keeps the joined player and room only once the match state took the answer: an
  // answer refused by its checks must leave nothing behind.
  if (consumer_ == nullptr || !consumer_->JoinAccepted(ack)) return false;
  if (auto* account = net::UserManager::i()) {
    // An answer without a room ID is stored with an empty room string. When there is no account
    // manager the join still counts as accepted, since the consumer already took it.
    account->SaveGameInfo(ack.PlayerIndex(),
                          ack.RoomID() != nullptr ? ack.RoomID()->str() : std::string());
  }
  return true;
}

void UDPManager::OnMessage(UDPPackets::GameUDPEndpoints endpoint,
                           std::span<const std::uint8_t> payload, std::uint16_t sequence) {
  if (consumer_) consumer_->OnMessage(endpoint, payload, sequence);
}

void UDPManager::ShowDisconnected(int state) {
  if (consumer_) consumer_->ShowDisconnected(state);
}

}  // namespace net
