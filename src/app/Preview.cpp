#include "app/Preview.h"

#include <flatbuffers/flatbuffers.h>

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/ui/InputField.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/World.h"
#include "meetings/ChatSystemUI.h"
#include "meetings/EjectionUI.h"
#include "net/UserManager.h"
#include "schema/UDPPackets_generated.h"

namespace app {

namespace {

constexpr const char* kNames[] = {"Pilot", "Nova",  "Orbit", "Vega", "Comet", "Lyra",
                                  "Rigel", "Atlas", "Ceres", "Juno", "Titan", "Io"};

class MenuPreview final : public engine::Component {
 public:
  void Start() override {
    if (net::UserManager* users = net::UserManager::i())
      users->CurrentUser = net::User{"", "Pilot", ""};
    if (Game::EventManager* bus = Game::EventManager::i())
      bus->Dispatch(Game::EventNames::UserReady);
  }
};

class LobbyPreview final : public engine::Component {
 public:
  LobbyPreview(int players, bool reveal) : players_(players), reveal_(reveal) {}
  void Awake() override {
    flatbuffers::FlatBufferBuilder fbb;
    UDPPackets::OnlineGameSettingsBuilder b(fbb);
    b.add_MaxPlayers(10);
    b.add_MinPlayers(4);
    b.add_NumImposters(1);
    b.add_IdealWaitTimeInSeconds(45);
    b.add_StartTimeInSeconds(10);
    fbb.Finish(b.Finish());
    Game::GameplayManager* match = Game::GameplayManager::Make();
    if (match == nullptr) return;
    match->SetGameDetails(
        1, "QX4ZP1", flatbuffers::GetRoot<UDPPackets::OnlineGameSettings>(fbb.GetBufferPointer()),
        "Pilot");
    for (int n = 1; n <= players_ && n <= 10; ++n) {
      const int colour = (n * 5) % 12;
      match->AddPlayer(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(colour), false,
                       kNames[n - 1]);
    }
    match->SetState(players_ >= 4 ? Game::GameplayManager::State::Starting
                                  : Game::GameplayManager::State::WaitingForPlayers);
    // The role reveal: the match starts a moment later with the local player and player 4 as
    // the Skarvel side, through the same message a server would send.
    if (reveal_) Invoke([] { StartMatch(); }, 0.5f);
  }

 private:
  static void StartMatch() {
    flatbuffers::FlatBufferBuilder fbb;
    const std::vector<std::uint8_t> imposters = {1, 4};
    fbb.Finish(UDPPackets::CreateGameStartDirect(fbb, &imposters));
    if (Game::GameplayManager* match = Game::GameplayManager::i()) {
      match->OnMessage(UDPPackets::GameUDPEndpoints::GameStart,
                       {fbb.GetBufferPointer(), fbb.GetSize()}, 0);
    }
  }

  int players_;
  bool reveal_;
};

// A meeting played from the server's messages: Orbit is killed and Nova reports the body; the
// table talks, votes, and Vega is voted out. Played at three times the speed, and held (time
// stopped) at the still asked for: the discussion with its chat, the tally with its chips, or
// the ejection scene. Nothing is sent anywhere (there is no channel).
class MeetingPreview final : public engine::Component {
 public:
  enum class Still { Discussion, Voting, Ejection };
  explicit MeetingPreview(Still still) : still_(still) {}

  void Start() override {
    engine::Time::SetTimeScale(3.0f);
    Game::GameplayManager* match = Game::GameplayManager::i();
    if (match == nullptr) return;
    flatbuffers::FlatBufferBuilder fbb;
    const std::vector<std::uint8_t> imposters = {4};
    fbb.Finish(UDPPackets::CreateGameStartDirect(fbb, &imposters));
    Deliver(UDPPackets::GameUDPEndpoints::GameStart, fbb);
  }

  void Update() override {
    meetings::ChatSystemUI* screen = meetings::ChatSystemUI::instance();
    Game::World* world = Game::World::i();
    if (screen == nullptr || world == nullptr || held_) return;
    using E = UDPPackets::GameUDPEndpoints;
    flatbuffers::FlatBufferBuilder fbb;
    switch (step_) {
      case 0:  // the reveal has closed
        if (world->LocalInputBlocks().Holds(Game::InputBlock::Reveal)) return;
        fbb.Finish(UDPPackets::CreateKillPlayerAck(fbb, 4, 3, 0.0f, 0.0f));
        Deliver(E::KillPlayerAck, fbb);
        fbb.Clear();
        fbb.Finish(UDPPackets::CreateReportBodyInfo(fbb, 3, 2, 40));
        Deliver(E::ReportBody, fbb);
        break;
      case 1:
        if (!screen->DiscussionOpen()) return;
        Chat(2, "I saw Vega near the body in electrical");
        Chat(5, "where?");
        if (engine::InputField* field = screen->ChatText.Get()) {
          field->SetText("I was doing wires in the reactor");
          screen->SendMessage(*field, false);
        }
        Chat(4, "<b>not me</b>, I was with Lyra");
        Chat(6, "Vega was right next to the body, vote Vega");
        waitUntil_ = engine::Time::time() + 1.0f;
        break;
      case 2:
        if (engine::Time::time() < waitUntil_) return;
        if (still_ == Still::Discussion) return Hold();
        fbb.Finish(UDPPackets::CreateStartVoting(fbb, 60));
        Deliver(E::StartVoting, fbb);
        screen->ConfirmCard(4);
        for (std::uint8_t voter : {2, 5, 6, 4}) {
          fbb.Clear();
          fbb.Finish(UDPPackets::CreateRegisterVote(fbb, voter, 0));
          Deliver(E::RegisterVote, fbb);
        }
        break;
      case 3: {
        const std::vector<std::int8_t> votes = {0, 4, 4, 0, 5, -1, 4};
        fbb.Finish(UDPPackets::CreateVotingResultDirect(fbb, &votes, true));
        Deliver(E::VotingResult, fbb);
        break;
      }
      case 4:
        if (!screen->TallyBegun() || !screen->m_SkipBg || !screen->m_SkipBg->ActiveSelf()) return;
        waitUntil_ = engine::Time::time() + 0.8f;
        break;
      case 5:
        if (engine::Time::time() < waitUntil_) return;
        if (still_ == Still::Voting) return Hold();
        break;
      case 6: {
        const meetings::EjectionUI* ejection = screen->m_EjectionUI.Get();
        if (ejection == nullptr || !ejection->gameObject()->ActiveInHierarchy()) return;
        waitUntil_ = engine::Time::time() + 2.4f;
        break;
      }
      default:
        if (engine::Time::time() < waitUntil_) return;
        return Hold();
    }
    ++step_;
  }

 private:
  static void Deliver(UDPPackets::GameUDPEndpoints endpoint, flatbuffers::FlatBufferBuilder& fbb) {
    if (Game::GameplayManager* match = Game::GameplayManager::i()) {
      match->OnMessage(endpoint, {fbb.GetBufferPointer(), fbb.GetSize()}, 0);
    }
  }
  static void Chat(std::uint8_t sender, const char* text) {
    flatbuffers::FlatBufferBuilder fbb;
    fbb.Finish(UDPPackets::CreateChatMessageDirect(fbb, sender, text, 0));
    Deliver(UDPPackets::GameUDPEndpoints::ChatMessage, fbb);
  }
  void Hold() {
    held_ = true;
    engine::Time::SetTimeScale(0.0f);
  }

  Still still_;
  int step_ = 0;
  float waitUntil_ = 0;
  bool held_ = false;
};

}  // namespace

void Preview::Add(std::string_view name, int players) {
  auto* go = engine::GameObject::Create("Preview");
  if (name == "menu") go->AddComponent<MenuPreview>();
  if (name == "lobby" || name == "reveal")
    go->AddComponent<LobbyPreview>(players, name == "reveal");
  if (name == "discussion" || name == "voting" || name == "ejection") {
    go->AddComponent<LobbyPreview>(players, false);
    go->AddComponent<MeetingPreview>(name == "discussion" ? MeetingPreview::Still::Discussion
                                     : name == "voting"   ? MeetingPreview::Still::Voting
                                                          : MeetingPreview::Still::Ejection);
  }
}

}  // namespace app
