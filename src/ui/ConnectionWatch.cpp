#include "ui/ConnectionWatch.h"

#include "engine/Log.h"
#include "engine/Time.h"
#include "match/GameplayManager.h"
#include "net/UDPManager.h"
#include "ui/MatchConnector.h"
#include "ui/PopupViews.h"

namespace ui {

void ConnectionWatch::Update() {
  MatchConnector& connector = MatchConnector::Instance();
  net::UDPManager* udp = net::UDPManager::i();
  net::MessageChannel* channel = udp != nullptr ? udp->Channel() : nullptr;
  const bool connected = channel != nullptr && channel->Connected();
  if (connector.Rejoining()) {
    connector.StepRejoin(engine::Time::realtimeSinceStartup());
    wasConnected_ = wasConnected_ || connected;
    return;
  }
  if (connected) {
    wasConnected_ = true;
    return;
  }
  if (!wasConnected_) return;
  wasConnected_ = false;
  const Game::GameplayManager* match = Game::GameplayManager::i();
  if (match != nullptr && match->GetState() == Game::GameplayManager::State::Finished) return;
  // A connection that timed out dropped on the way (a lost network, a sleep): the match is
  // rejoined. One the server closed ends here.
  if (channel != nullptr && channel->State() == netcode::ClientState::ConnectionTimedOut &&
      connector.BeginRejoin(engine::Time::realtimeSinceStartup())) {
    return;
  }
  engine::Log::Warning("the game server ended the connection");
  PopupViews::ShowDisconnected();
}

}  // namespace ui
