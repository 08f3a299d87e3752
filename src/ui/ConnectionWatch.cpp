#include "ui/ConnectionWatch.h"

#include "engine/Log.h"
#include "match/GameplayManager.h"
#include "net/UDPManager.h"
#include "ui/PopupViews.h"

namespace ui {

void ConnectionWatch::Update() {
  net::UDPManager* udp = net::UDPManager::i();
  net::MessageChannel* channel = udp != nullptr ? udp->Channel() : nullptr;
  const bool connected = channel != nullptr && channel->Connected();
  if (connected) {
    wasConnected_ = true;
    return;
  }
  if (!wasConnected_) return;
  wasConnected_ = false;
  const Game::GameplayManager* match = Game::GameplayManager::i();
  if (match != nullptr && match->GetState() == Game::GameplayManager::State::Finished) return;
  engine::Log::Warning("the game server ended the connection");
  PopupViews::ShowDisconnected();
}

}  // namespace ui
