#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "match/MatchFeature.h"
#include "schema/UDPPackets_generated.h"

namespace meetings {

// The meeting screen's slot in the match scene: consumer of the voting messages of the endpoint
// table (the world controller opens the meeting on the call or report itself). It checks each
// voter against the room's player numbers and bounds the result (what fails is dropped and
// counted by the match state), keeps the meeting's votes and hands them to the meeting screen.
class MeetingFeature final : public Game::MatchFeature {
 public:
  // Longest voting result accepted; one entry per player is what a room needs.
  static constexpr std::size_t kMaxVotes = 256;

  void Attach(Game::MessageRouter& messages) override;

  // Players who have voted in this meeting, in the order the votes came.
  const std::vector<std::uint8_t>& Voted() const { return voted_; }
  // Seconds of voting the server announced, 0 before voting starts.
  int VotingTime() const { return votingTime_; }
  // The last result: the server's vote entries as sent and whether the ejected was hidden.
  const std::vector<int>& ResultVotes() const { return resultVotes_; }
  bool ResultImposter() const { return resultImposter_; }
  // Back in the match after a drop: the meeting running on the server is opened at its phase
  // (its call again with the time left, the vote and the votes cast so far), and the meetings
  // the local player may still call are the server's count.
  void Restore(const UDPPackets::MatchRejoinState& state);

 private:
  std::vector<std::uint8_t> voted_;
  std::vector<int> resultVotes_;  // reused for every result
  int votingTime_ = 0;
  bool votingOpen_ = false;  // between StartVoting and VotingResult
  bool resultImposter_ = false;
};

}  // namespace meetings
