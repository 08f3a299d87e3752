#include "ui/MatchConnector.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "match/GameplayManager.h"
#include "net/PacketHelper.h"
#include "net/UDPManager.h"
#include "net/UserManager.h"
#include "schema/UDPPackets_generated.h"
#include "ui/LevelLoader.h"
#include "ui/MainMenuUI.h"
#include "ui/PopupViews.h"

namespace ui {

MatchConnector& MatchConnector::Instance() {
  static MatchConnector connector;
  return connector;
}

void MatchConnector::Install() {
  MatchConnector& self = Instance();
  net::UserManager::SetChannelHandOver(
      [&self](std::span<const std::uint8_t> token, std::uint64_t serverTime) {
        net::UDPManager* channel = net::UDPManager::Make();
        if (channel == nullptr) return;
        channel->SetConsumer(&self);
        if (net::UserManager* users = net::UserManager::i(); users && users->CurrentUser) {
          channel->SetUserId(users->CurrentUser->ID);
        }
        channel->ConnectToServer(token, serverTime);
      });
  MainMenuUI::services().joinMatch = [](const std::string& code) {
    net::PacketHelper::SendJoinMatch(code);
  };
  MainMenuUI::services().abandonMatch = [] {
    if (net::UDPManager* channel = net::UDPManager::i()) channel->DisconnectFromServer();
  };
}

bool MatchConnector::JoinAccepted(const UDPPackets::JoinMatchAck& ack) {
  Game::GameplayManager* match = Game::GameplayManager::Make();
  if (match == nullptr) return false;
  std::string name;
  if (net::UserManager* users = net::UserManager::i(); users && users->CurrentUser) {
    name = users->CurrentUser->Name;
  }
  if (!match->ApplyJoinMatchAck(ack, std::move(name))) return false;
  LevelLoader::GameReady = true;
  return true;
}

void MatchConnector::OnMessage(UDPPackets::GameUDPEndpoints endpoint,
                               std::span<const std::uint8_t> payload, std::uint16_t sequence) {
  Game::GameplayManager* match = Game::GameplayManager::i();
  if (match == nullptr) return;
  if (endpoint == UDPPackets::GameUDPEndpoints::WorldState) {
    // The snapshot buffer keeps world states past this call: they travel in their own copy.
    std::shared_ptr<Buffer> copy = FreeBuffer();
    if (!copy) {
      engine::Log::Warning("world state dropped: every buffer is held");
      return;
    }
    copy->assign(payload.begin(), payload.end());
    match->OnMessage(endpoint, *copy, sequence, copy);
    return;
  }
  match->OnMessage(endpoint, payload, sequence);
}

std::shared_ptr<MatchConnector::Buffer> MatchConnector::FreeBuffer() {
  for (std::size_t tried = 0; tried < buffers_.size(); ++tried) {
    std::shared_ptr<Buffer>& b = buffers_[nextBuffer_];
    nextBuffer_ = (nextBuffer_ + 1) % buffers_.size();
    if (b.use_count() == 1) return b;
  }
  if (buffers_.size() >= kMaxBuffers) return nullptr;
  buffers_.push_back(std::make_shared<Buffer>());
  return buffers_.back();
}

void MatchConnector::ShowDisconnected(int state) {
  ++disconnects_;
  engine::Log::Warning("game server connection lost (state %d)", state);
  engine::SceneManager& scenes = engine::SceneManager::Get();
  if (scenes.GetActiveScene().name() == LevelLoader::kGameScene) PopupViews::ShowDisconnected();
}

}  // namespace ui
