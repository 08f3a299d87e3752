/*
 * Takes the player from the router's hand-over into a match, and back into it after a lost
 * connection. The hand-over makes the game-server channel, registers the one shared connector as
 * its consumer and connects; what the server answers then comes in through the overridden
 * callbacks. The callbacks for acceptance, refusal and loss consult rejoin_, which tells a first
 * join from a return to a held seat. BeginRejoin opens that state, repeated StepRejoin calls drive
 * the attempts, and JoinAccepted or GiveUpRejoin closes it.
 */
#include "ui/MatchConnector.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/Time.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "net/Network.h"
#include "net/NetworkManager.h"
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
  // The lambda may hold self by reference because the instance is a function-local static. The
  // consumer and the user id are set before ConnectToServer, so both are in place when the first
  // answer arrives.
  net::UserManager::SetChannelHandOver(
      [&self](std::span<const std::uint8_t> token, std::uint64_t serverTime) {
        net::UDPManager* channel = net::UDPManager::Make();
        if (channel == nullptr) return;
        channel->SetConsumer(&self);
        // A new connection to the same match starts its message windows afresh, as the
        // server's end of it does.
        if (self.Rejoining()) channel->Reset();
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
  // During a rejoin the running match state is kept and only compared with the answer. Filling it
  // again is left to the first-join path below.
  if (rejoin_.active) {
    const Game::GameplayManager* running = Game::GameplayManager::i();
    if (running == nullptr || !running->IsSameSeat(ack)) {
      // The seat was given up meanwhile (the router found none to send us back to).
      GiveUpRejoin("the seat in the match is gone");
      return false;
    }
    rejoin_ = {};
    ++rejoins_;
    engine::Log::Info("back in the match after %d attempt(s)", rejoinAttempts_);
    if (Game::World* world = Game::World::i()) world->ShowConnectionNotice("Reconnected", 3.0f);
    net::Network::Disconnect();
    return true;
  }
  Game::GameplayManager* match = Game::GameplayManager::Make();
  if (match == nullptr) return false;
  std::string name;
  if (net::UserManager* users = net::UserManager::i(); users && users->CurrentUser) {
    name = users->CurrentUser->Name;
  }
  // GameReady is raised only once the match has taken the answer, so a rejected one never lets the
  // waiting menu go on.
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
    // The buffer is passed twice, as the bytes to read and as their owner. As long as the receiver
    // keeps the owner, FreeBuffer sees a higher use count and does not hand the buffer out again.
    match->OnMessage(endpoint, *copy, sequence, copy);
    return;
  }
  match->OnMessage(endpoint, payload, sequence);
}

// Searches round robin from where the last search stopped: with 3 buffers and nextBuffer_ at 2 it
// tries 2, 0, 1. A use count of 1 means that only buffers_ holds the buffer. With no buffers yet
// the loop is skipped, so the modulo never divides by zero, and the first one is made below.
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
  if (scenes.GetActiveScene().name() != LevelLoader::kGameScene) return;
  // A failed attempt of a rejoin waits for the next; a running match whose connection timed out
  // is rejoined.
  if (rejoin_.active) return;
  // Only a timeout can lead to a rejoin. Any other state, or a timeout that BeginRejoin turns
  // down, falls through to the dialog.
  if (state == static_cast<int>(netcode::ClientState::ConnectionTimedOut) &&
      BeginRejoin(engine::Time::realtimeSinceStartup())) {
    return;
  }
  PopupViews::ShowDisconnected();
}

void MatchConnector::ServerAccepted() {
  // No menu is open to ask for the seat during a rejoin, so the join request goes out from here,
  // without a code.
  if (rejoin_.active) net::PacketHelper::SendJoinMatch();
}

void MatchConnector::JoinRefused(std::string_view message) {
  if (!rejoin_.active) return;
  // A string_view need not end in a null character, so its length is passed along as the
  // precision.
  engine::Log::Warning("rejoin refused: %.*s", static_cast<int>(message.size()), message.data());
  GiveUpRejoin("the server refused the seat");
}

bool MatchConnector::BeginRejoin(double now) {
  if (rejoin_.active) return true;
  const Game::GameplayManager* match = Game::GameplayManager::i();
  const net::UserManager* users = net::UserManager::i();
  if (match == nullptr || match->GetState() != Game::GameplayManager::State::Playing ||
      users == nullptr || !users->CurrentUser || Game::World::i() == nullptr) {
    return false;
  }
  rejoin_ = {};
  rejoin_.active = true;
  // The first attempt is due at once, so the StepRejoin call below already makes it.
  rejoin_.nextAttemptAt = now;
  engine::Log::Warning("game server connection lost during the match: rejoining");
  StepRejoin(now);
  return true;
}

void MatchConnector::StepRejoin(double now) {
  if (!rejoin_.active) return;
  const Game::GameplayManager* match = Game::GameplayManager::i();
  if (match == nullptr || match->GetState() != Game::GameplayManager::State::Playing) {
    rejoin_ = {};
    return;
  }
  net::NetworkManager* router = net::NetworkManager::i();
  // Checked before the deadline, so the request leaves on the first step that finds the router
  // connected. Clearing askRouter limits it to one request per attempt.
  if (rejoin_.askRouter && router != nullptr && router->IsConnected()) {
    rejoin_.askRouter = false;
    if (net::UserManager* users = net::UserManager::i()) users->StartNewGame();
  }
  if (now < rejoin_.nextAttemptAt) return;
  // With 8 attempts of 6 seconds and a rejoin begun at 100, attempts fall at 100, 106 and so on up
  // to 142. The last one still gets its full wait, and the rejoin is given up at 148.
  if (rejoin_.attempt >= kRejoinAttempts) {
    GiveUpRejoin("no attempt got the seat back");
    return;
  }
  ++rejoin_.attempt;
  ++rejoinAttempts_;
  rejoin_.nextAttemptAt = now + kRejoinAttemptSeconds;
  rejoin_.askRouter = true;
  if (router == nullptr || !router->IsConnected()) net::Network::Connect();
  if (Game::World* world = Game::World::i()) {
    // The notice lasts 7 seconds, one more than an attempt, so it stays up until the next attempt
    // replaces it.
    world->ShowConnectionNotice("Reconnecting\u2026 (attempt " + std::to_string(rejoin_.attempt) +
                                    " of " + std::to_string(kRejoinAttempts) + ")",
                                static_cast<float>(kRejoinAttemptSeconds) + 1.0f);
  }
}

void MatchConnector::GiveUpRejoin(const char* why) {
  engine::Log::Warning("rejoin given up: %s", why);
  // The state is cleared before the connections are closed, so Rejoining() is already false for
  // whatever the calls below set off.
  rejoin_ = {};
  net::Network::Disconnect();
  if (net::UDPManager* channel = net::UDPManager::i()) channel->DisconnectFromServer();
  PopupViews::ShowDisconnected();
}

}  // namespace ui
