#include "meetings/MeetingFeature.h"

#include "match/GameplayManager.h"
#include "meetings/ChatSystemUI.h"

namespace meetings {

namespace {
using Game::Consumer;
using Game::Endpoint;
using Game::Received;
namespace U = UDPPackets;

bool Refuse(Endpoint endpoint, const char* why) {
  if (Game::GameplayManager* match = Game::GameplayManager::i()) match->CountDrop(endpoint, why);
  return false;
}
}  // namespace

void MeetingFeature::Attach(Game::MessageRouter& r) {
  r.On<Endpoint::RegisterVote>(
      Consumer::Meetings, this,
      +[](MeetingFeature& self, const U::RegisterVote& vote, const Received&) {
        const Game::GameplayManager* match = Game::GameplayManager::i();
        if (match == nullptr || !match->IsPlayerNumber(vote.PlayerNumber())) {
          return Refuse(Endpoint::RegisterVote, "voter out of range");
        }
        // One entry per player of the room at most: a repeated vote shows once.
        for (std::uint8_t n : self.voted_) {
          if (n == vote.PlayerNumber()) return true;
        }
        self.voted_.push_back(vote.PlayerNumber());
        if (ChatSystemUI* screen = ChatSystemUI::instance()) screen->ShowVote(vote.PlayerNumber());
        return true;
      });
  r.On<Endpoint::StartVoting>(
      Consumer::Meetings, this,
      +[](MeetingFeature& self, const U::StartVoting& start, const Received&) {
        self.voted_.clear();
        self.votingTime_ = start.VotingTime();
        if (ChatSystemUI* screen = ChatSystemUI::instance()) {
          screen->StartVotingSession(static_cast<float>(start.VotingTime()));
        }
        return true;
      });
  r.On<Endpoint::VotingResult>(
      Consumer::Meetings, this,
      +[](MeetingFeature& self, const U::VotingResult& result, const Received&) {
        const auto* votes = result.Votes();
        if (votes != nullptr && votes->size() > kMaxVotes) {
          return Refuse(Endpoint::VotingResult, "too many votes");
        }
        self.resultVotes_.clear();
        if (votes != nullptr) self.resultVotes_.assign(votes->begin(), votes->end());
        self.resultImposter_ = result.Imposter();
        if (ChatSystemUI* screen = ChatSystemUI::instance()) {
          screen->ShowVotingResult(self.resultVotes_, self.resultImposter_);
        }
        return true;
      });
}

}  // namespace meetings
