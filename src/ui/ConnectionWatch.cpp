#include "ui/ConnectionWatch.h"

#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "match/GameplayManager.h"
#include "net/UDPManager.h"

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
  engine::Log::Warning("the game server ended the connection; back to the menu");
  engine::SceneManager::Get().LoadScene("MainMenu");
}

}  // namespace ui
