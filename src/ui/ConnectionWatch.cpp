#include "ui/ConnectionWatch.h"

#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "match/GameplayManager.h"
#include "net/UDPManager.h"

namespace Game {

void ConnectionWatch::Update() {
  UDPManager* udp = UDPManager::i();
  MessageChannel* channel = udp != nullptr ? udp->Channel() : nullptr;
  const bool connected = channel != nullptr && channel->Connected();
  if (connected) {
    wasConnected_ = true;
    return;
  }
  if (!wasConnected_) return;
  wasConnected_ = false;
  const GameplayManager* match = GameplayManager::i();
  if (match != nullptr && match->GetState() == GameplayManager::State::Finished) return;
  engine::Log::Warning("the game server ended the connection; back to the menu");
  engine::SceneManager::Get().LoadScene("MainMenu");
}

}  // namespace Game
