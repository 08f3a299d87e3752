#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "match/MatchFeature.h"

namespace meetings {

// The chat of the match: consumer of the server's chat messages. It checks the sender against
// the room's player numbers (what fails is dropped and counted by the match state) and keeps the
// latest lines, oldest first, for the chat screen.
class ChatFeature final : public Game::MatchFeature {
 public:
  struct Line {
    std::uint8_t sender = 0;
    std::uint64_t time = 0;  // the sender's clock as the server relays it
    std::string text;
  };
  static constexpr std::size_t kMaxLines = 100;

  void Attach(Game::MessageRouter& messages) override;
  const std::deque<Line>& Lines() const { return lines_; }

 private:
  bool OnChat(const UDPPackets::ChatMessage& chat);

  std::deque<Line> lines_;
};

}  // namespace meetings
