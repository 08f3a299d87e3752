#include "net/UDPManager.h"

#include "engine/Log.h"
#include "match/EventManager.h"
#include "match/MainThreadExecuter.h"
#include "net/UserManager.h"
#include "netcode/UdpTransport.h"

namespace Game {

class UDPManager::ExecuterPoster final : public MainThreadPoster {
 public:
  bool PostFixedUpdate(Utils::MainThreadQueue::Action action) override {
    return MainThreadExecuter::PostFixedUpdate(std::move(action));
  }
  bool PostEndOfFrame(Utils::MainThreadQueue::Action action) override {
    return MainThreadExecuter::PostEndOfFrame(std::move(action));
  }
};

UDPManager::UDPManager() = default;

UDPManager::~UDPManager() = default;

void UDPManager::OnInstanceAwake() {
  poster_ = std::make_unique<ExecuterPoster>();
  std::string error;
  transport_ = netcode::UdpTransport::Open(netcode::Address::IPv4(0, 0, 0, 0, 0), &error);
  if (!transport_) {
    engine::Log::Error("channel: cannot open a UDP socket: %s", error.c_str());
    return;
  }
  ChannelLinks& links = *this;
  channel_ = std::make_unique<MessageChannel>(*transport_, links, *poster_);
}

void UDPManager::OnInstanceDestroy() {
  channel_.reset();
  transport_.reset();
}

void UDPManager::Destroy() {
  if (UDPManager* live = i()) {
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
  if (channel_) channel_->SetUserId(std::move(userId));
}

void UDPManager::ServerAccepted() {
  if (auto* events = EventManager::i()) events->Dispatch(EventNames::ServerAccepted);
  if (consumer_) consumer_->ServerAccepted();
}

void UDPManager::JoinRefused(std::string_view message) {
  if (auto* events = EventManager::i()) {
    events->Dispatch(EventNames::RoomJoinFailed, std::string(message));
  }
  if (consumer_) consumer_->JoinRefused(message);
}

bool UDPManager::JoinAccepted(const UDPPackets::JoinMatchAck& ack) {
  // The account keeps the joined player and room only once the match state took the answer: an
  // answer refused by its checks must leave nothing behind.
  if (consumer_ == nullptr || !consumer_->JoinAccepted(ack)) return false;
  if (auto* account = net::UserManager::i()) {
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

}  // namespace Game
