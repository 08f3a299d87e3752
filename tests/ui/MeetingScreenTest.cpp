// The meeting screen and the chats of the match scene built from the station, driven by the
// server's messages through the match state's router and by the screen's own buttons and
// fields; what the client asks of the server is read from its request builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "engine/input/InputState.h"
#include "engine/text/RichText.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "hud/ActionButton.h"
#include "hud/UI.h"
#include "match/BannerUI.h"
#include "match/Constants.h"
#include "match/EventNames.h"
#include "match/GameStartEndUI.h"
#include "match/GameplayManager.h"
#include "match/ServerMessages.h"
#include "match/World.h"
#include "meetings/ChatSystemUI.h"
#include "meetings/DynamicChatScroll.h"
#include "meetings/EjectionUI.h"
#include "meetings/EmergencyMeetingUI.h"
#include "net/PacketHelper.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "ui/GameScene.h"
#include "ui/MatchServices.h"

namespace uitest {
namespace {

namespace fx = skarvel::fixtures;
using Endpoint = UDPPackets::GameUDPEndpoints;
using Game::GameplayManager;
using meetings::ChatSystemUI;
using meetings::PrefabType;

struct Sent {
  Endpoint endpoint;
  fx::Bytes bytes;
};

// Joined as player 1 (an Agent) in a room of four; Bo is the Skarvel.
class MeetingScreenTest : public UiFixture {
 protected:
  void SetUp() override {
    previous =
        net::PacketHelper::SetSender([this](Endpoint e, std::span<const std::uint8_t> b, bool) {
          sent.push_back({e, fx::Bytes(b.begin(), b.end())});
        });
  }
  void TearDown() override {
    net::PacketHelper::SetSender(previous);
    GameplayManager::ResetForTests();
  }

  void Join(const std::vector<fx::PlayerFields>& roster = kRoster, fx::Settings settings = {}) {
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));
    Game::EventManager::Make();
    GameplayManager::ResetForTests();
    const fx::Bytes ack = fx::JoinMatchAck(true, "welcome", 1, "ROOM", settings, roster);
    const auto* table = skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(GameplayManager::Make()->ApplyJoinMatchAck(*table, roster[0].name));
    loop->scenes().Register("Game",
                            [this](engine::Scene& s) { ui::GameScene::Build(s, *station, 10); });
    loop->scenes().LoadScene("Game");
    Step();
    world = Game::World::i();
    screen = ChatSystemUI::instance();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(screen, nullptr);
  }
  void Start() {
    Send(Endpoint::GameStart, fx::GameStart({2}));
    Step();
    Game::EventManager::i()->Dispatch(Game::EventNames::StartEndScreenClosed);
  }
  void Send(Endpoint endpoint, const fx::Bytes& bytes) {
    ASSERT_TRUE(Game::VerifyServerMessage(endpoint, bytes));
    GameplayManager::i()->OnMessage(endpoint, bytes, 0);
  }
  engine::GameObject* Find(const std::string& path) {
    return engine::GameObject::FindInScenes("MeetingCanvas/Meetings/" + path);
  }
  bool Shown(const std::string& path) {
    engine::GameObject* go = Find(path);
    return go != nullptr && go->ActiveInHierarchy();
  }
  void Press(const std::string& path) {
    engine::GameObject* go = Find(path);
    ASSERT_NE(go, nullptr) << path;
    go->GetComponent<engine::Button>()->onClick.Invoke();
  }
  meetings::DynamicChatScroll* MeetingList() {
    return Find("MeetingScreen/Panel/Chat/Scroll")->GetComponent<meetings::DynamicChatScroll>();
  }
  meetings::DynamicChatScroll* LobbyList() {
    return Find("LobbyChat/Scroll")->GetComponent<meetings::DynamicChatScroll>();
  }
  engine::InputField* Field(const std::string& path) {
    return Find(path)->GetComponent<engine::InputField>();
  }
  // Types into a field and presses Enter, as a keyboard does.
  void TypeAndEnter(engine::InputField* field, const std::string& text) {
    field->ActivateInputField();
    field->OnText(text);
    field->OnKey(engine::Key::Enter);
  }
  const meetings::ProfileView* Card(int player) {
    for (const auto& v : screen->ProfileViews()) {
      if (v.profile.playerNum == player) return &v;
    }
    return nullptr;
  }
  std::vector<const Sent*> SentOf(Endpoint e) {
    std::vector<const Sent*> out;
    for (const Sent& s : sent) {
      if (s.endpoint == e) out.push_back(&s);
    }
    return out;
  }
  std::vector<std::string> Texts(meetings::DynamicChatScroll* list) {
    std::vector<std::string> out;
    for (const auto& e : list->Elements()) out.push_back(e.text1 + "|" + e.text2);
    return out;
  }
  // Runs the banner and the discussion's opening (banner 3 s, then 2 s + 2 s).
  void ThroughBannerAndOpening() { Skip(3.0 + 4.5); }

  static inline const std::vector<fx::PlayerFields> kRoster = {
      {1, 0, false, "Pilot"}, {2, 1, true, "Bo"}, {3, 5, false, "Cy"}, {4, 9, false, "Dee"}};
  std::optional<skarvel::sim::Station> station;
  Game::World* world = nullptr;
  ChatSystemUI* screen = nullptr;
  std::vector<Sent> sent;
  net::PacketHelper::Sender previous;
};

// A report: banner, discussion with its notices and chat, the vote, the tally with its chips,
// the ejection text, and play resumes with the ejected a ghost.
TEST_F(MeetingScreenTest, AReportRunsFromBannerToEjectionAndPlayResumes) {
  Join();
  Start();
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 4, 3.0f, 3.0f));
  Send(Endpoint::AccessSensors, fx::AccessSensorsAck(true));
  Step();
  sent.clear();
  Send(Endpoint::ReportBody, fx::ReportBodyInfo(4, 3, 20));
  Step();
  EXPECT_TRUE(world->UIBusy());
  EXPECT_EQ(SentOf(Endpoint::ReleaseSensors).size(), 1u) << "the admin map is released";
  Send(Endpoint::ReleaseSensors, fx::ReleaseSensorsAck(true));
  EXPECT_TRUE(world->GetPlayerController(1)->InputDisabled()) << "the release frees no stick";
  auto* banner =
      engine::GameObject::FindInScenes("Overlay/BannerUI")->GetComponent<Game::BannerUI>();
  EXPECT_EQ(banner->Heading(), "Cy has reported Body!");
  EXPECT_FALSE(Shown("MeetingScreen")) << "the banner plays first";

  ThroughBannerAndOpening();
  ASSERT_TRUE(Shown("MeetingScreen"));
  EXPECT_TRUE(screen->DiscussionOpen());
  // The local player first, then the living by number, then the dead.
  std::vector<int> order;
  for (const auto& v : screen->ProfileViews()) order.push_back(v.profile.playerNum);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Card(4)->profile.status, meetings::ProfileStatus::RecentDeath);
  EXPECT_TRUE(Card(4)->dead->ActiveSelf()) << "popped in";
  const auto& list = MeetingList()->Elements();
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[0].prefabType, PrefabType::letsDiscuss);
  EXPECT_EQ(list[1].prefabType, PrefabType::notificationreport);
  EXPECT_EQ(list[1].text1, "Dee was killed , reported by");
  EXPECT_EQ(list[1].text2, "Cy");

  Send(Endpoint::ChatMessage, fx::ChatMessage(3, "it was Bo", 5));
  EXPECT_EQ(MeetingList()->Elements().back().text2, "it was Bo");
  EXPECT_EQ(MeetingList()->Elements().back().prefabType, PrefabType::otherChat);

  Send(Endpoint::StartVoting, fx::StartVoting(20));
  Step();
  EXPECT_TRUE(Shown("MeetingScreen/Overlay"));
  EXPECT_EQ(screen->m_OverlayText->text(), "CAST YOUR VOTE!");
  EXPECT_TRUE(Shown("MeetingScreen/Panel/SkipButton"));
  // Bo's card: open the choice, confirm.
  Card(2)->clickButton->onClick.Invoke();
  EXPECT_TRUE(Card(2)->selected->ActiveSelf());
  Card(2)->yesButton->onClick.Invoke();
  const auto votes = SentOf(Endpoint::RegisterVote);
  ASSERT_EQ(votes.size(), 1u);
  const auto* vote = skarvel::schema::Verify<UDPPackets::RegisterVote>(votes[0]->bytes);
  EXPECT_EQ(vote->PlayerNumber(), 1);
  EXPECT_EQ(vote->Vote(), 2);
  Card(3)->clickButton->onClick.Invoke();
  EXPECT_FALSE(Card(3)->selected->ActiveSelf()) << "one vote per meeting";
  Send(Endpoint::RegisterVote, fx::RegisterVote(3, 0));
  EXPECT_TRUE(Card(3)->voted->ActiveSelf());
  EXPECT_EQ(MeetingList()->Elements().back().text1, "Cy has Voted");

  Send(Endpoint::VotingResult, fx::VotingResult({0, 2, -1, 2, 0}, true));
  Skip(2.25);
  EXPECT_TRUE(screen->TallyBegun());
  Skip(1.5);  // two chips on Bo's card, one in the skip row
  EXPECT_EQ(Card(2)->voting_result->transform()->childCount(), 2u);
  EXPECT_TRUE(screen->LastTally().ejected);
  EXPECT_EQ(screen->LastTally().player, 2);
  Skip(3.25);
  auto* ejection = Find("EjectionUI")->GetComponent<meetings::EjectionUI>();
  ASSERT_TRUE(ejection->gameObject()->ActiveInHierarchy());
  EXPECT_EQ(ejection->Message(), "<noparse>Bo</noparse>  was a <color=#FF0000>SKARVEL");
  EXPECT_EQ(ejection->m_ImposterRemainText->text(), "0 Skarvels Remain");
  EXPECT_EQ(ejection->AnimatorState(), "Ejection_UI_Anim");
  EXPECT_FALSE(world->GetPlayerController(2)->IsAlive()) << "the ejected is a ghost";
  EXPECT_TRUE(world->GetPlayerController(1)->InputDisabled());

  Skip(5.25 + 2.25);  // the animation, then the closing
  EXPECT_FALSE(Shown("MeetingScreen"));
  EXPECT_FALSE(ejection->gameObject()->ActiveInHierarchy());
  EXPECT_FALSE(world->UIBusy());
  EXPECT_FALSE(world->GetPlayerController(1)->InputDisabled());
}

struct TallyScene {
  const char* what;
  std::vector<std::int8_t> votes;
  const char* state;
};

// The tie rule as the screen plays it: a tie anywhere, or the skips level with the leader,
// ejects nobody and plays the skip scene.
TEST_F(MeetingScreenTest, TiesAndSkipsEjectNobody) {
  Join();
  Start();
  const TallyScene cases[] = {
      {"Bo and Cy tie at 2", {0, 2, 2, 3, 3}, "SkipVote"},
      {"nobody votes", {0, 0, 0, 0, 0}, "SkipVote"},
      {"2 votes and 2 skips", {0, 3, 3, -1, -1}, "SkipVote"},
      {"3 for Cy", {0, 3, 3, 3, 0}, "Not_Imposter"},
  };
  for (const TallyScene& c : cases) {
    Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 5));
    ThroughBannerAndOpening();
    Send(Endpoint::StartVoting, fx::StartVoting(5));
    Send(Endpoint::VotingResult, fx::VotingResult(c.votes, false));
    Skip(2.25 + 0.5 * 4 + 3.25);
    auto* ejection = Find("EjectionUI")->GetComponent<meetings::EjectionUI>();
    EXPECT_EQ(ejection->AnimatorState(), c.state) << c.what;
    Skip(5.25 + 2.25);
    ASSERT_FALSE(world->UIBusy()) << c.what;
  }
  EXPECT_EQ(screen->PlayerStatus().at(3), meetings::ProfileStatus::Ejected);
}

// The server opens a meeting, then ends the match for another reason than the vote: the end
// screen follows 5 s later, or sooner when the meeting's timer shows less.
class MeetingEndTest : public MeetingScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(MeetingEndTest, AGameEndByAnotherReasonDuringAMeetingShowsTheEndScreen) {
  const int timeToVote = GetParam();
  Join();
  Start();
  Send(Endpoint::EmergencyMeeting,
       fx::EmergencyMeetingInfo(3, static_cast<std::uint8_t>(timeToVote)));
  Skip(3.0);  // the timer has run 3 s
  Send(Endpoint::GameEnd, fx::GameEnd(2, {2}, 2));
  auto* endScreen = engine::GameObject::FindInScenes("Overlay/GameStartEndUI")
                        ->GetComponent<Game::GameStartEndUI>();
  const auto endShown = [&] {
    return endScreen->Shown() &&
           Game::GameStartEndUI::UIMainView == Game::GameStartEndUI::MainView::GameEnd;
  };
  const double expected = std::min(timeToVote - 3.0, 5.0);
  Skip(expected - 0.75);
  EXPECT_FALSE(endShown());
  Skip(1.0);
  EXPECT_TRUE(endShown()) << "the end screen after " << expected << " s";
  EXPECT_FALSE(Shown("MeetingScreen"));
  EXPECT_FALSE(world->UIBusy());
}

INSTANTIATE_TEST_SUITE_P(TimerLeft, MeetingEndTest, ::testing::Values(20, 6));

// Names and messages made of markup are shown as typed: on the cards, in the chat lists and in
// the ejection text (whose own colour tag still colours).
TEST_F(MeetingScreenTest, MarkupInNamesAndMessagesIsShownLiterally) {
  const std::string hundred(100, '<');
  Join({{1, 0, false, "<color=red>x</color>"},
        {2, 1, true, "<b>"},
        {3, 5, false, "<"},
        {4, 9, false, hundred}});
  Start();
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(2, 10));
  ThroughBannerAndOpening();
  for (const auto& v : screen->ProfileViews()) {
    EXPECT_EQ(v.name->text(), v.profile.name);
    EXPECT_FALSE(v.name->supportRichText) << v.profile.name;
  }
  Send(Endpoint::ChatMessage, fx::ChatMessage(4, "<color=red>x</color>"));
  Send(Endpoint::ChatMessage, fx::ChatMessage(3, hundred));
  Step(2);
  auto* list = MeetingList();
  bool sawRow = false;
  for (std::size_t r = 0; r < list->RowCount(); ++r) {
    if (list->RowElement(r) != static_cast<int>(list->NumElements()) - 2) continue;
    auto* label =
        list->Row(r)->Find("otherPlayerChat/expand/bg/chat")->GetComponent<engine::Text>();
    EXPECT_EQ(label->text(), "<color=red>x</color>");
    EXPECT_FALSE(label->supportRichText);
    auto* name = list->Row(r)->Find("otherPlayerChat/expand/bg/name")->GetComponent<engine::Text>();
    EXPECT_EQ(name->text(), hundred);
    sawRow = true;
  }
  EXPECT_TRUE(sawRow);
  EXPECT_EQ(list->Elements().back().text2, hundred);

  Send(Endpoint::StartVoting, fx::StartVoting(5));
  Send(Endpoint::VotingResult, fx::VotingResult({0, 4, 4, 4, 0}, false));
  Skip(2.25 + 1.5 + 3.25);
  auto* ejection = Find("EjectionUI")->GetComponent<meetings::EjectionUI>();
  const auto runs = engine::RichText::Parse(ejection->Message(), {255, 255, 255, 255});
  std::string shown;
  for (const auto& r : runs) shown += r.text;
  EXPECT_EQ(shown, hundred + "  was not the SKARVEL");
}

// Chat: Enter sends the text without its tags while the sender's own line keeps it as typed; a
// second message within 3 s is not sent and the sender is told so, keeping the text.
TEST_F(MeetingScreenTest, LobbyChatSendsOnEnterAndHoldsBackMessagesSentTooFast) {
  Join();
  screen->ShowLobbyChat();  // the chat button
  EXPECT_TRUE(screen->LobbyChatShown());
  engine::InputField* field = Field("LobbyChat/ChatText");
  field->SetText(std::string(150, 'a'));
  EXPECT_EQ(field->text().size(), 100u) << "the character limit";
  field->SetText("");
  TypeAndEnter(field, "it was <b>red</b>");
  auto chats = SentOf(Endpoint::ChatMessage);
  ASSERT_EQ(chats.size(), 1u);
  const auto* out = skarvel::schema::Verify<UDPPackets::ChatMessage>(chats[0]->bytes);
  EXPECT_EQ(out->Message()->str(), "it was red");
  EXPECT_EQ(out->PlayerNumber(), 1);
  EXPECT_EQ(LobbyList()->Elements().back().text2, "it was <b>red</b>");
  EXPECT_EQ(LobbyList()->Elements().back().prefabType, PrefabType::playerChat);
  EXPECT_EQ(field->text(), "");

  Skip(1.0);
  TypeAndEnter(field, "again");
  EXPECT_EQ(SentOf(Endpoint::ChatMessage).size(), 1u);
  EXPECT_EQ(LobbyList()->Elements().back().text1, ChatSystemUI::kTooFastText);
  EXPECT_EQ(field->text(), "again") << "nothing typed is lost";
  Skip(2.25);
  Press("LobbyChat/ChatButton");
  EXPECT_EQ(SentOf(Endpoint::ChatMessage).size(), 2u);

  // Our own number coming back adds nothing; another's lights the dot.
  const std::size_t before = LobbyList()->NumElements();
  Send(Endpoint::ChatMessage, fx::ChatMessage(1, "again"));
  EXPECT_EQ(LobbyList()->NumElements(), before);
  screen->HideLobbyChat();
  EXPECT_FALSE(screen->NotificationOn());
  Send(Endpoint::ChatMessage, fx::ChatMessage(2, "hi"));
  EXPECT_TRUE(screen->NotificationOn());
}

// During play a living player's line reaches the lobby list (and the dot) though the living
// cannot open it; the lobby talk is emptied at the start; meeting notices never reach it.
TEST_F(MeetingScreenTest, ChatRoutingFollowsTheSurfaceAndTheSendersLife) {
  Join();
  Send(Endpoint::ChatMessage, fx::ChatMessage(2, "lobby talk"));
  EXPECT_EQ(LobbyList()->NumElements(), 1u);
  Start();
  EXPECT_EQ(LobbyList()->NumElements(), 0u) << "lobby talk does not carry into the match";
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 4, 3.0f, 3.0f));
  Send(Endpoint::ChatMessage, fx::ChatMessage(4, "boo"));
  Send(Endpoint::ChatMessage, fx::ChatMessage(3, "alive"));
  ASSERT_EQ(LobbyList()->NumElements(), 2u);
  EXPECT_EQ(LobbyList()->Element(0).prefabType, PrefabType::otherGhostChat);
  EXPECT_EQ(LobbyList()->Element(1).prefabType, PrefabType::otherChat);
  EXPECT_TRUE(screen->NotificationOn());
  EXPECT_EQ(MeetingList()->NumElements(), 0u) << "no discussion open";

  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 10));
  ThroughBannerAndOpening();
  EXPECT_EQ(LobbyList()->NumElements(), 2u) << "the meeting's notices stay in the meeting";
  EXPECT_GE(MeetingList()->NumElements(), 3u);  // discuss, "was killed", "called a meeting"
  EXPECT_EQ(MeetingList()->Element(1).text1, "Dee was killed");
  EXPECT_EQ(MeetingList()->Element(2).text1, "Cy has called a meeting");
  EXPECT_EQ(MeetingList()->Element(2).textColor.a, 0.0f) << "drawn in the default chat colour";

  // The meeting's send button stops once the tally has begun; the text stays.
  Send(Endpoint::StartVoting, fx::StartVoting(5));
  Send(Endpoint::VotingResult, fx::VotingResult({0, 0, 0, 0, 0}, false));
  Skip(2.25);
  engine::InputField* field = Field("MeetingScreen/Panel/Chat/ChatText");
  field->SetText("late");
  sent.clear();
  Press("MeetingScreen/Panel/Chat/ChatButton");
  EXPECT_TRUE(SentOf(Endpoint::ChatMessage).empty());
  EXPECT_EQ(field->text(), "late");
}

// A refused emergency request leaves the allowance and the button as they were; the meeting is
// counted when the server's broadcast of our call arrives.
TEST_F(MeetingScreenTest, AnEmergencyMeetingIsCountedWhenTheServerAgrees) {
  Join();
  Start();
  auto* popup = meetings::EmergencyMeetingUI::instance();
  ASSERT_NE(popup, nullptr);
  popup->ShowEmergencyPopup();
  popup->EmergencyMeetingButtonPressed();
  EXPECT_TRUE(SentOf(Endpoint::EmergencyMeeting).empty()) << "the countdown runs";
  Skip(15.5);
  popup->ShowEmergencyPopup();
  EXPECT_EQ(Find("Emergency/EmergencyPopup/Label/Text")->GetComponent<engine::Text>()->text(),
            "YOU HAVE <color=#FF0000> 1 EMERGENCY <color=#2C3A6D> MEETING LEFT");
  Press("Emergency/EmergencyPopup/PushButton");
  EXPECT_EQ(SentOf(Endpoint::EmergencyMeeting).size(), 1u);
  EXPECT_FALSE(popup->Shown());
  EXPECT_EQ(popup->MeetingsLeft(), 1) << "refused: nothing spent";
  EXPECT_FALSE(popup->ButtonDead());
  popup->ShowEmergencyPopup();
  Press("Emergency/EmergencyPopup/PushButton");
  EXPECT_EQ(SentOf(Endpoint::EmergencyMeeting).size(), 2u) << "the button still works";

  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(1, 10));
  EXPECT_EQ(popup->MeetingsLeft(), 0);
  EXPECT_TRUE(popup->ButtonDead());
  popup->ShowEmergencyPopup();
  Press("Emergency/EmergencyPopup/PushButton");
  EXPECT_EQ(SentOf(Endpoint::EmergencyMeeting).size(), 2u);
  EXPECT_EQ(Find("Emergency/EmergencyPopup/Label/Text")->GetComponent<engine::Text>()->text(),
            "YOU HAVE <color=#FF0000> 0 EMERGENCY <color=#2C3A6D> MEETING LEFT");
}

// A player who leaves during a meeting: the card shows "left", takes no click, and the table
// is told in red; at the next meeting the card keeps its status.
TEST_F(MeetingScreenTest, ALeaverDuringAMeetingIsMarkedOnItsCard) {
  Join();
  Start();
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 10));
  ThroughBannerAndOpening();
  Send(Endpoint::PlayerDisconnect, fx::PlayerDisconnect(4, 0));
  EXPECT_TRUE(Card(4)->left->ActiveSelf());
  EXPECT_FALSE(Card(4)->clickButton->interactable);
  EXPECT_EQ(Card(4)->profile.status, meetings::ProfileStatus::Left);
  const meetings::ChatElement& notice = MeetingList()->Elements().back();
  EXPECT_EQ(notice.text1, "Dee has Left");
  EXPECT_EQ(notice.textColor.r, 1.0f);
  EXPECT_EQ(notice.textColor.g, 0.0f);
  Send(Endpoint::StartVoting, fx::StartVoting(5));
  Card(4)->clickButton->onClick.Invoke();
  EXPECT_FALSE(Card(4)->selected->ActiveSelf());
}

// A Skarvel voted out is a ghost: the meetings after it do not show its kill button again.
TEST_F(MeetingScreenTest, AnEjectedSkarvelGetsNoKillButtonBackAtLaterMeetings) {
  Join();
  Send(Endpoint::GameStart, fx::GameStart({1, 2}));
  Step();
  Game::EventManager::i()->Dispatch(Game::EventNames::StartEndScreenClosed);
  hud::UI* hud = world->GetComponent<ui::MatchServices>()->hud.Get();
  ASSERT_NE(hud, nullptr);
  const auto meeting = [&](std::vector<std::int8_t> votes, bool imposter) {
    Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 5));
    ThroughBannerAndOpening();
    Send(Endpoint::StartVoting, fx::StartVoting(5));
    Send(Endpoint::VotingResult, fx::VotingResult(votes, imposter));
    Skip(2.25 + 0.5 * 4 + 3.25 + 5.25 + 2.25);
    ASSERT_FALSE(world->UIBusy());
  };
  meeting({0, 1, 1, 1, 0}, true);
  ASSERT_FALSE(world->GetPlayerController(1)->IsAlive());
  meeting({0, 0, 0, 0, 0}, false);
  EXPECT_FALSE(hud->KillButton->Shown());
}

// A dead local player sees "VOTING STARTS!", gets no skip button and opens no card.
TEST_F(MeetingScreenTest, ADeadLocalPlayerCannotVote) {
  Join();
  Start();
  Send(Endpoint::KillPlayerAck, fx::KillPlayerAck(2, 1, 3.0f, 3.0f));
  Skip(3.0);
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 5));
  ThroughBannerAndOpening();
  Send(Endpoint::StartVoting, fx::StartVoting(5));
  EXPECT_EQ(screen->m_OverlayText->text(), "VOTING STARTS!");
  EXPECT_FALSE(Shown("MeetingScreen/Panel/SkipButton"));
  Card(3)->clickButton->onClick.Invoke();
  EXPECT_FALSE(Card(3)->selected->ActiveSelf());
  EXPECT_TRUE(SentOf(Endpoint::RegisterVote).empty());
}

// The chat list keeps rows for its window only, places them by running heights and refills
// them in order when scrolled back.
TEST_F(MeetingScreenTest, TheChatListRecyclesItsRowsAndMeasuresMessages) {
  Join();
  screen->ShowLobbyChat();
  meetings::DynamicChatScroll* list = LobbyList();
  meetings::ChatElement first;
  first.prefabType = PrefabType::otherChat;
  first.color = 2;
  first.text1 = "Bo";
  first.text2 = "hi";
  list->AddChatSytem(first);
  EXPECT_EQ(list->TotalHeight(), 79.0f) << "a short message is one row high";
  EXPECT_EQ(list->RowCount(), 1u);
  meetings::ChatElement longer = first;
  longer.text2 = std::string(90, 'w');
  EXPECT_GT(list->ElementHeight(longer), 79.0f);
  meetings::ChatElement notice;  // its text colour left transparent
  notice.color = 1;
  notice.text1 = "note";
  list->AddChatSytem(notice);
  Step();
  for (std::size_t r = 0; r < list->RowCount(); ++r) {
    if (list->RowElement(r) != 1) continue;
    auto* text = list->Row(r)->Find("notification/text")->GetComponent<engine::Text>();
    EXPECT_EQ(text->color.b, Game::Constants::ChatDefaultColor.b) << "transparent: default";
    EXPECT_EQ(text->color.a, Game::Constants::ChatDefaultColor.a);
  }
  for (int i = 0; i < 98; ++i) list->AddChatSytem(first);
  Step(2);
  const std::size_t rows = static_cast<std::size_t>(list->m_VisibleHeight) / 79 + 2;
  EXPECT_EQ(list->RowCount(), rows);
  EXPECT_EQ(list->NumElements(), 100u);
  // At the bottom the rows show the last entries.
  std::vector<int> shown;
  for (std::size_t r = 0; r < rows; ++r) shown.push_back(list->RowElement(r));
  EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), 99);
  list->ScrollTo(0);
  Step();
  shown.clear();
  for (std::size_t r = 0; r < rows; ++r) shown.push_back(list->RowElement(r));
  std::sort(shown.begin(), shown.end());
  for (std::size_t i = 0; i < rows; ++i) EXPECT_EQ(shown[i], static_cast<int>(i));
  EXPECT_EQ(list->RowCount(), rows);
}

// Back from a dropped connection: the state the server sends a rejoining client says which
// meeting runs now. One that ended while the client was away closes its screen and gives play
// back (its result never reached this client); one still running stays open.
TEST_F(MeetingScreenTest, AMeetingThatEndedWhileAwayClosesWhenTheClientComesBack) {
  Join();
  Start();
  const auto rejoinState = [&](std::uint8_t phase) {
    flatbuffers::FlatBufferBuilder b;
    std::vector<flatbuffers::Offset<UDPPackets::Player>> players;
    for (const fx::PlayerFields& p : kRoster) {
      players.push_back(UDPPackets::CreatePlayerDirect(
          b, p.number, p.color, p.number == 1 && p.imposter, p.name.c_str()));
    }
    const auto roster = b.CreateVector(players);
    UDPPackets::MatchRejoinStateBuilder state(b);
    state.add_Players(roster);
    state.add_MeetingsLeft(1);
    state.add_MeetingPhase(phase);
    state.add_MeetingCaller(3);
    state.add_MeetingSecondsLeft(5);
    b.Finish(state.Finish());
    return fx::Finish(b);
  };
  Send(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3, 10));
  ThroughBannerAndOpening();
  ASSERT_TRUE(screen->MeetingOpen());
  ASSERT_TRUE(world->LocalInputBlocks().Holds(Game::InputBlock::Meeting));

  Send(Endpoint::MatchRejoinState, rejoinState(1));  // still discussing
  Skip(3.0);
  EXPECT_TRUE(screen->MeetingOpen());
  EXPECT_TRUE(Shown("MeetingScreen"));

  Send(Endpoint::MatchRejoinState, rejoinState(0));  // the vote closed meanwhile
  Skip(2.5);
  EXPECT_FALSE(screen->MeetingOpen());
  EXPECT_FALSE(Shown("MeetingScreen"));
  EXPECT_FALSE(world->LocalInputBlocks().Holds(Game::InputBlock::Meeting));
  EXPECT_FALSE(world->UIBusy());
  EXPECT_FALSE(world->GetPlayerController(1)->InputDisabled());
}

}  // namespace
}  // namespace uitest
