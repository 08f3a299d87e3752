/*
 * Takes chat messages from the match's router, refuses one whose sender number is out of range or
 * that comes without a match, and otherwise stores it and passes it to the chat screen if there is
 * one.
 */
#include "meetings/ChatFeature.h"

#include "match/GameplayManager.h"
#include "meetings/ChatSystemUI.h"

namespace meetings {

void ChatFeature::Attach(Game::MessageRouter& messages) {
  messages.On<Game::Endpoint::ChatMessage>(
      Game::Consumer::Chat, this,
      +[](ChatFeature& self, const UDPPackets::ChatMessage& chat, const Game::Received&) {
        return self.OnChat(chat);
      });
}

bool ChatFeature::OnChat(const UDPPackets::ChatMessage& chat) {
  Game::GameplayManager* match = Game::GameplayManager::i();
  if (match == nullptr || !match->IsPlayerNumber(chat.PlayerNumber())) {
    if (match != nullptr) match->CountDrop(Game::Endpoint::ChatMessage, "sender out of range");
    return false;
  }
  // Dropping the oldest line before the push keeps the list within kMaxLines.
  if (lines_.size() == kMaxLines) lines_.pop_front();
  lines_.push_back(Line{chat.PlayerNumber(), chat.Time(),
                        chat.Message() != nullptr ? chat.Message()->str() : ""});
  if (ChatSystemUI* screen = ChatSystemUI::instance()) {
    screen->AddPlayerChat(chat.PlayerNumber(), lines_.back().text);
  }
  return true;
}

}  // namespace meetings
