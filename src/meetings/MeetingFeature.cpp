#include "meetings/MeetingFeature.h"

#include "match/GameplayManager.h"
#include "meetings/ChatSystemUI.h"
#include "meetings/EmergencyMeetingUI.h"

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
        self.votingOpen_ = true;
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
        self.votingOpen_ = false;
        self.resultVotes_.clear();
        if (votes != nullptr) self.resultVotes_.assign(votes->begin(), votes->end());
        self.resultImposter_ = result.Imposter();
        if (ChatSystemUI* screen = ChatSystemUI::instance()) {
          screen->ShowVotingResult(self.resultVotes_, self.resultImposter_);
        }
        return true;
      });
  r.On<Endpoint::MatchRejoinState>(
      Consumer::Meetings, this,
      +[](MeetingFeature& self, const U::MatchRejoinState& state, const Received&) {
        self.Restore(state);
        return true;
      });
}

void MeetingFeature::Restore(const UDPPackets::MatchRejoinState& state) {
  if (EmergencyMeetingUI* popup = EmergencyMeetingUI::instance()) {
    popup->SetMeetingsLeft(state.MeetingsLeft());
  }
  Game::GameplayManager* match = Game::GameplayManager::i();
  const int phase = state.MeetingPhase();
  if (phase != 1 && phase != 2) {
    // No meeting runs any more (or only its result is being shown) while this client may still
    // show the one it was in when it dropped: nothing more of that one will come.
    if (ChatSystemUI* screen = ChatSystemUI::instance()) screen->CloseMissedMeeting();
    return;
  }
  if (match == nullptr) return;
  // The broadcasts this client missed go through the match's own router, to the features that
  // take them, as if they had come now with the time that is left.
  const auto replay = [match](Endpoint endpoint, flatbuffers::FlatBufferBuilder& b) {
    match->Messages().Dispatch(endpoint, {b.GetBufferPointer(), b.GetSize()}, 0);
  };
  const ChatSystemUI* screen = ChatSystemUI::instance();
  const std::uint8_t left = state.MeetingSecondsLeft();
  if (screen == nullptr || !screen->MeetingOpen()) {
    flatbuffers::FlatBufferBuilder b(64);
    const std::uint8_t discussion = phase == 1 ? left : 0;
    if (state.MeetingBody() != 0) {
      // The client reads PlayerNumber as the dead player and KilledPlayer as the reporter.
      b.Finish(U::CreateReportBodyInfo(b, state.MeetingBody(), state.MeetingCaller(), discussion));
      replay(Endpoint::ReportBody, b);
    } else {
      b.Finish(U::CreateEmergencyMeetingInfo(b, state.MeetingCaller(), discussion));
      replay(Endpoint::EmergencyMeeting, b);
    }
    votingOpen_ = false;
  }
  if (phase != 2) return;
  if (!votingOpen_) {
    flatbuffers::FlatBufferBuilder b(32);
    b.Finish(U::CreateStartVoting(b, left));
    replay(Endpoint::StartVoting, b);
  }
  if (const auto* voted = state.Voted()) {
    for (std::uint8_t number : *voted) {
      flatbuffers::FlatBufferBuilder b(32);
      b.Finish(U::CreateRegisterVote(b, number, 0));
      replay(Endpoint::RegisterVote, b);
    }
  }
}

}  // namespace meetings
