// The dialogs in the program's own scenes: the menu and the match built from the station, the
// popup manager made at start-up, the router's notices through the scripted router socket and
// the server's customise answers through the match state's router.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "match/GameplayManager.h"
#include "match/InputBlock.h"
#include "match/MatchFeature.h"
#include "match/ServerMessages.h"
#include "match/Sounds.h"
#include "match/World.h"
#include "net/RouterFixture.h"
#include "popups/GenericPopup.h"
#include "popups/PlayerCustomization.h"
#include "popups/PopupManager.h"
#include "popups/SettingsPopup.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "sound/SoundManager.h"
#include "ui/GameScene.h"
#include "ui/MainMenuScene.h"
#include "ui/PopupViews.h"
#include "ui/SoundHooks.h"

namespace uitest {
namespace {

namespace fx = skarvel::fixtures;
using Endpoint = UDPPackets::GameUDPEndpoints;
using Game::GameplayManager;
using popups::GenericPopup;
using popups::GenericPopupType;
using popups::Popup;
using popups::PopupManager;

class PopupsTest : public UiFixture {
 protected:
  void SetUp() override {
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));
    Start();
  }
  // The program's start-up as main does it: the sound service put in, the scenes registered,
  // the menu loaded (its start-up object makes the managers, the popup manager among them).
  void Start() {
    PopupManager::ResetForTests();
    GameplayManager::ResetForTests();
    sound::SoundManager::ResetForTests();
    ui::InstallSoundService();
    auto& scenes = loop->scenes();
    scenes.Register("MainMenu", [](engine::Scene& s) { ui::MainMenuScene::Build(s); });
    scenes.Register("Game", [this](engine::Scene& s) { ui::GameScene::Build(s, *station, 10); });
    scenes.LoadScene("MainMenu");
    Step(2);
    ASSERT_NE(Manager(), nullptr) << "made at start-up";
  }
  // Ends the program and starts it again with the stored preferences read from `file`.
  void Restart(const std::filesystem::path& file) {
    ASSERT_TRUE(engine::Prefs::Shared().Flush());
    loop.reset();
    Game::EventManager::ResetForTests();
    net::NetworkManager::ResetForTests();
    net::UserManager::ResetForTests();
    ui::GameSystem::ResetForTests();
    ui::MainMenuUI::services() = {};
    engine::Prefs::UseFile(file);
    loop = std::make_unique<engine::MainLoop>(clock);
    present.Attach(*loop);
    ui::GameSystem::UseSocketFactory(factory);
    joined_ = false;
    Start();
  }
  void TearDown() override {
    GameplayManager::ResetForTests();
    Game::Sounds::Get().MuteAllAudioSources(false);
    engine::Application::ResetQuit();
  }

  static PopupManager* Manager() { return PopupManager::i(); }
  std::string Scene() { return loop->scenes().GetActiveScene().name(); }
  static bool Shown(const std::string& path) {
    engine::GameObject* go = engine::GameObject::FindInScenes(path);
    return go != nullptr && go->ActiveInHierarchy();
  }
  static GenericPopup* Generic() {
    return dynamic_cast<GenericPopup*>(Manager()->OpenPopup(Popup::Generic));
  }
  static std::optional<GenericPopupType> GenericShown() {
    GenericPopup* g = Generic();
    if (g == nullptr || g->Shown() == nullptr) return std::nullopt;
    return g->Shown()->Type;
  }

  // A press and release in the middle of the object, through the UI's pointer routing.
  void Click(const std::string& path) {
    engine::GameObject* go = engine::GameObject::FindInScenes(path);
    ASSERT_NE(go, nullptr) << path;
    ASSERT_TRUE(go->ActiveInHierarchy()) << path;
    auto& in = present.input();
    in.BeginFrame();
    present.PollInput(false);  // lays out what was shown since the last frame
    const engine::RectF r = go->GetComponent<engine::RectTransform>()->rect();
    const engine::PointF at{r.x + r.w / 2, r.y + r.h / 2};
    in.BeginFrame();
    in.PointerDown(at);
    present.PollInput(false);
    in.BeginFrame();
    in.PointerUp(at);
    present.PollInput(false);
    Step();
  }

  // The router's socket open and joined, so that its messages reach the client.
  net::testing::SocketRecord& Router() {
    net::testing::SocketRecord& router = factory->Last();
    if (!joined_) {
      router.QueueOpen();
      router.QueueMessage(net::testing::Envelope("r", "JA"));
      Step();
      joined_ = true;
    }
    return router;
  }

  // The match scene of a lobby joined as player 1 with three others.
  void EnterLobby() {
    const fx::Bytes ack = fx::JoinMatchAck(true, "welcome", 1, "QX4ZP1", {}, kRoster);
    const auto* table = skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(GameplayManager::Make()->ApplyJoinMatchAck(*table, "Pilot"));
    loop->scenes().LoadScene("Game");
    Step(2);
    ASSERT_EQ(Scene(), "Game");
    ASSERT_NE(Game::World::i(), nullptr);
  }
  // A received body on the program's path: the channel's verifier, then the match state.
  static void Receive(Endpoint endpoint, const fx::Bytes& bytes) {
    ASSERT_TRUE(Game::VerifyServerMessage(endpoint, bytes));
    GameplayManager::i()->OnMessage(endpoint, bytes, 0);
  }

  const std::vector<fx::PlayerFields> kRoster = {
      {1, 0, false, "Pilot"}, {2, 1, false, "Bo"}, {3, 5, false, "Cy"}, {4, 9, false, "Dee"}};
  std::optional<skarvel::sim::Station> station;
  bool joined_ = false;
};

TEST_F(PopupsTest, RouterNoticesOpenTheirMessageDialog) {
  struct Case {
    const char* endpoint;
    GenericPopupType shown;
    const char* panel;
  };
  for (const Case& c : {Case{"FU", GenericPopupType::Update, "Update"},
                        Case{"SE", GenericPopupType::ServerError, "ServerError"}}) {
    SCOPED_TRACE(c.endpoint);
    Router().QueueMessage(net::testing::Envelope("r", c.endpoint));
    Step();
    ASSERT_EQ(GenericShown(), c.shown);
    const std::string body = "PopupLayer/Generic/Body/";
    for (const char* panel : {"Disconnected", "YesNo", "Update", "ServerError"}) {
      EXPECT_EQ(Shown(body + panel), std::string(panel) == c.panel) << panel;
    }
    Manager()->Close(Popup::Generic);
  }
  // The server-error panel's button closes the dialog.
  Router().QueueMessage(net::testing::Envelope("r", "SE"));
  Step();
  RunFor(0.5);  // the entrance slide has ended
  Click("PopupLayer/Generic/Body/ServerError/OkButton");
  EXPECT_FALSE(Manager()->IsOpen(Popup::Generic));
}

// A notice that arrives while the scene changes waits for the next scene and shows what it was
// opened for (a dialog without its record would stand empty).
TEST_F(PopupsTest, OpeningDuringASceneChangeShowsInTheNextSceneWithItsRecord) {
  struct Case {
    Popup kind;
    const std::shared_ptr<GenericPopup::Data>* record;
  };
  for (const Case& c :
       {Case{Popup::Generic, &GenericPopup::ServerErrorData()},
        Case{Popup::Generic, &GenericPopup::UpdateData()}, Case{Popup::RateUs, nullptr}}) {
    loop->scenes().LoadScene("MainMenu");
    Manager()->Open(c.kind, c.record != nullptr ? *c.record : nullptr);
    EXPECT_EQ(Manager()->Waiting(), 1u) << "not shown in the scene that is going";
    Step();
    ASSERT_TRUE(Manager()->IsOpen(c.kind));
    EXPECT_EQ(Manager()->Waiting(), 0u);
    EXPECT_TRUE(Shown("PopupLayer/" + std::string(PopupManager::PopupNames[int(c.kind)])));
    if (c.record != nullptr) {
      EXPECT_EQ(GenericShown(), (*c.record)->Type);
    }
  }
  // Many notices during one change keep one opening per kind.
  loop->scenes().LoadScene("MainMenu");
  for (int i = 0; i < 50; ++i) {
    Manager()->Open(Popup::Generic, GenericPopup::ServerErrorData());
    Manager()->Open(Popup::Settings);
  }
  EXPECT_EQ(Manager()->Waiting(), 2u);
  Step();
  EXPECT_EQ(Manager()->OpenCount(), 2u);
}

TEST_F(PopupsTest, EachKindOpensOnceAndClosingAnotherKindLeavesItOpen) {
  Manager()->Open(Popup::Settings);
  Manager()->Open(Popup::Settings);
  Manager()->Open(Popup::RateUs);
  EXPECT_EQ(Manager()->OpenCount(), 2u);
  engine::GameObject* layer = engine::GameObject::FindInScenes("PopupLayer");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetTransform()->childCount(), 2u) << "one object per kind";
  Manager()->Close(Popup::Generic);
  Manager()->Close(Popup::PlayerCustomization);
  EXPECT_TRUE(Manager()->IsOpen(Popup::Settings));
  EXPECT_TRUE(Manager()->IsOpen(Popup::RateUs));
  Manager()->Close(Popup::Settings);
  EXPECT_FALSE(Manager()->IsOpen(Popup::Settings));
  EXPECT_TRUE(Manager()->IsOpen(Popup::RateUs));
  // Opened again, the kind reuses its object.
  Manager()->Open(Popup::Settings);
  EXPECT_EQ(layer->GetTransform()->childCount(), 2u);
}

TEST_F(PopupsTest, MenuButtonsOpenSettingsAndRateUs) {
  net::UserManager::i()->CurrentUser = net::User{"u1", "Pilot", ""};
  Game::EventManager::i()->Dispatch(Game::EventNames::UserReady);
  RunFor(2.2);  // the loading panel makes way for the menu
  Click("Canvas/MainView/SettingsButton");
  EXPECT_TRUE(Manager()->IsOpen(Popup::Settings));
  RunFor(0.5);
  Click("PopupLayer/Settings/Body/BackButton");
  EXPECT_FALSE(Manager()->IsOpen(Popup::Settings));
  Click("Canvas/MainView/RateButton");
  EXPECT_TRUE(Manager()->IsOpen(Popup::RateUs));
  RunFor(0.5);
  Click("PopupLayer/RateUs/Body/CloseButton");
  EXPECT_FALSE(Manager()->IsOpen(Popup::RateUs));
}

// The dialog's body slides down into its place over 0.3 s.
TEST_F(PopupsTest, BodySlidesIntoPlace) {
  Manager()->Open(Popup::Settings);
  auto* body = engine::GameObject::FindInScenes("PopupLayer/Settings/Body")
                   ->GetComponent<engine::RectTransform>();
  const float start = body->anchoredPosition.y;
  EXPECT_GT(start, 900.0f);
  RunFor(0.15);
  EXPECT_LT(body->anchoredPosition.y, start);
  EXPECT_GT(body->anchoredPosition.y, 0.0f);
  RunFor(0.25);
  EXPECT_FLOAT_EQ(body->anchoredPosition.y, 0.0f);
  // Opened again after closing, it slides in from the same height to the same place.
  Manager()->Close(Popup::Settings);
  Manager()->Open(Popup::Settings);
  EXPECT_FLOAT_EQ(body->anchoredPosition.y, start);
  RunFor(0.4);
  EXPECT_FLOAT_EQ(body->anchoredPosition.y, 0.0f);
}

TEST_F(PopupsTest, FrameRateChoiceTakesEffectAndIsStoredWithItsNotice) {
  Manager()->Open(Popup::Settings);
  RunFor(0.4);
  auto* settings = Manager()->Get<popups::SettingsPopup>(Popup::Settings);
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->_fpsToggle.Get()->isOn()) << "30 by default";
  EXPECT_FALSE(Shown("PopupLayer/Settings/Body/PerformanceNotice"));

  Click("PopupLayer/Settings/Body/FpsToggle");
  EXPECT_EQ(engine::Application::targetFrameRate(), 60);
  EXPECT_EQ(engine::Prefs::Shared().GetInt("FPS", 0), 60);
  EXPECT_TRUE(Shown("PopupLayer/Settings/Body/PerformanceNotice"));

  // Opened again (after a restart the start-up applies the stored rate), the toggle starts off
  // with the notice showing.
  Manager()->Close(Popup::Settings);
  Manager()->Open(Popup::Settings);
  EXPECT_FALSE(settings->_fpsToggle.Get()->isOn());
  EXPECT_TRUE(Shown("PopupLayer/Settings/Body/PerformanceNotice"));
  RunFor(0.4);
  Click("PopupLayer/Settings/Body/FpsToggle");
  EXPECT_EQ(engine::Application::targetFrameRate(), 30);
  EXPECT_EQ(engine::Prefs::Shared().GetInt("FPS", 0), 30);
  EXPECT_FALSE(Shown("PopupLayer/Settings/Body/PerformanceNotice"));
}

TEST_F(PopupsTest, SoundToggleMutesThroughTheSoundService) {
  Manager()->Open(Popup::Settings);
  RunFor(0.4);
  auto* settings = Manager()->Get<popups::SettingsPopup>(Popup::Settings);
  EXPECT_TRUE(settings->_soundToggle.Get()->isOn());
  Click("PopupLayer/Settings/Body/SoundToggle");
  EXPECT_TRUE(Game::Sounds::Get().IsMute());
  Manager()->Close(Popup::Settings);
  Manager()->Open(Popup::Settings);
  EXPECT_FALSE(settings->_soundToggle.Get()->isOn()) << "the service's state, read on opening";
  RunFor(0.4);
  Click("PopupLayer/Settings/Body/SoundToggle");
  EXPECT_FALSE(Game::Sounds::Get().IsMute());
}

TEST_F(PopupsTest, MuteAndFrameRateChoicesSurviveARestart) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("skarvel-popups-mute-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto file = dir / "prefs";
  Restart(file);
  const auto settings = [&] {
    Manager()->Open(Popup::Settings);
    RunFor(0.4);
    return Manager()->Get<popups::SettingsPopup>(Popup::Settings);
  };
  const auto soundToggle = [&] { return settings()->_soundToggle.Get(); };
  ASSERT_TRUE(soundToggle()->isOn());
  Click("PopupLayer/Settings/Body/SoundToggle");
  Click("PopupLayer/Settings/Body/FpsToggle");
  ASSERT_TRUE(Game::Sounds::Get().IsMute());
  ASSERT_EQ(engine::Application::targetFrameRate(), 60);
  engine::Application::SetTargetFrameRate(0);

  Restart(file);
  EXPECT_TRUE(Game::Sounds::Get().IsMute()) << "muted from the start";
  EXPECT_EQ(engine::Application::targetFrameRate(), 60) << "applied at start-up";
  EXPECT_FALSE(settings()->_fpsToggle.Get()->isOn());
  EXPECT_FALSE(soundToggle()->isOn());
  Click("PopupLayer/Settings/Body/SoundToggle");
  EXPECT_FALSE(Game::Sounds::Get().IsMute());

  Restart(file);
  EXPECT_FALSE(Game::Sounds::Get().IsMute());
  EXPECT_TRUE(soundToggle()->isOn());
  Restart({});
  std::filesystem::remove_all(dir);
}

// Quit asks first; in the menu yes ends the program, in a match it leaves for the menu, however
// often the question was filled before.
TEST_F(PopupsTest, QuitAsksFirstThenEndsTheProgramOrLeavesTheMatch) {
  const auto askQuit = [&] {
    Manager()->Open(Popup::Settings);
    RunFor(0.4);
    Click("PopupLayer/Settings/Body/QuitButton");
    RunFor(0.4);
  };
  askQuit();
  ASSERT_EQ(GenericShown(), GenericPopupType::YesNo);
  auto* header = engine::GameObject::FindInScenes("PopupLayer/Generic/Body/YesNo/Header");
  EXPECT_EQ(header->GetComponent<engine::Text>()->text(), "Quit Game");
  Click("PopupLayer/Generic/Body/YesNo/NoButton");
  EXPECT_FALSE(Manager()->IsOpen(Popup::Generic));
  EXPECT_TRUE(Manager()->IsOpen(Popup::Settings)) << "back to the settings";
  EXPECT_FALSE(engine::Application::isQuitting());
  Click("PopupLayer/Settings/Body/QuitButton");
  RunFor(0.4);
  Click("PopupLayer/Generic/Body/YesNo/YesButton");
  EXPECT_TRUE(engine::Application::isQuitting());
  engine::Application::ResetQuit();

  EnterLobby();
  askQuit();
  ASSERT_EQ(GenericShown(), GenericPopupType::YesNo);
  header = engine::GameObject::FindInScenes("PopupLayer/Generic/Body/YesNo/Header");
  EXPECT_EQ(header->GetComponent<engine::Text>()->text(), "Leave Room!");
  Click("PopupLayer/Generic/Body/YesNo/YesButton");
  Step();
  EXPECT_EQ(Scene(), "MainMenu");
  EXPECT_FALSE(engine::Application::isQuitting());
}

// While a dialog is open over the match the local figure does not walk; it walks again once
// the last one has closed.
TEST_F(PopupsTest, OpenDialogsHoldTheFigure) {
  EnterLobby();
  Game::World* world = Game::World::i();
  Manager()->Open(Popup::Settings);
  Manager()->Open(Popup::PlayerCustomization, popups::PlayerCustomization::FillFromRoster());
  EXPECT_TRUE(world->LocalInputBlocks().Holds(Game::InputBlock::Popup));
  Manager()->Close(Popup::Settings);
  EXPECT_TRUE(world->LocalInputBlocks().Holds(Game::InputBlock::Popup));
  Manager()->Close(Popup::PlayerCustomization);
  EXPECT_FALSE(world->LocalInputBlocks().Any());
}

// A question that is open gives way to a notice: a lost connection never hides behind it.
TEST_F(PopupsTest, NoticeTakesThePlaceOfAnOpenQuestion) {
  EnterLobby();
  Manager()->Open(Popup::Settings);
  Manager()->Get<popups::SettingsPopup>(Popup::Settings)->OnClickQuit();
  ASSERT_EQ(GenericShown(), GenericPopupType::YesNo);
  ui::PopupViews::ShowDisconnected();
  EXPECT_EQ(GenericShown(), GenericPopupType::Disconnected);
  Manager()->Open(Popup::Generic, GenericPopup::YesNoData());
  EXPECT_EQ(GenericShown(), GenericPopupType::Disconnected) << "a question does not replace it";
  RunFor(0.4);
  Click("PopupLayer/Generic/Body/Disconnected/HomeButton");
  Step();
  EXPECT_EQ(Scene(), "MainMenu");
}

// Esc in a match goes to the dialog opened last: a question takes it as its no, the settings as
// back; the lost connection waits for its button. With no dialog open the HUD takes it and
// opens the settings.
TEST_F(PopupsTest, EscInAMatchAnswersTheDialogOnTop) {
  EnterLobby();
  auto* features = Game::World::i()->GetComponent<Game::MatchFeatures>();
  ASSERT_NE(features, nullptr);
  // Pressed in the next frame where the input pump puts it: after the frame's input has begun
  // and before the UI routes it.
  const auto esc = [&] {
    const auto hook = loop->AddInputHook([this] {
      present.input().KeyDown(engine::Key::Escape);
      present.input().KeyUp(engine::Key::Escape);
      present.PollInput(false);
    });
    Step();
    loop->RemoveHook(hook);
  };
  Manager()->Open(Popup::Settings);
  Manager()->Get<popups::SettingsPopup>(Popup::Settings)->OnClickQuit();
  ASSERT_EQ(GenericShown(), GenericPopupType::YesNo);
  esc();
  EXPECT_FALSE(Manager()->IsOpen(Popup::Generic));
  EXPECT_TRUE(Manager()->IsOpen(Popup::Settings));
  esc();
  EXPECT_FALSE(Manager()->IsOpen(Popup::Settings));
  esc();
  EXPECT_TRUE(Manager()->IsOpen(Popup::Settings)) << "nothing open: Esc opens the settings";
  esc();
  EXPECT_FALSE(Manager()->IsOpen(Popup::Settings));

  ui::PopupViews::ShowDisconnected();
  esc();
  EXPECT_EQ(GenericShown(), GenericPopupType::Disconnected);
  EXPECT_EQ(Scene(), "Game");
  Manager()->Close(Popup::Generic);

  // The HUD's settings button opens them too.
  Click("Canvas/HUD/SettingsButton");
  EXPECT_TRUE(Manager()->IsOpen(Popup::Settings));
}

// Standing at the wardrobe in the lobby shows the HUD's customise button, which opens the picker.
TEST_F(PopupsTest, WardrobeButtonOpensThePicker) {
  EnterLobby();
  engine::GameObject* wardrobe = engine::GameObject::FindInScenes("Station/Usables/Wardrobe");
  ASSERT_NE(wardrobe, nullptr);
  Game::World::i()->CurrentPlayer()->transform()->SetPosition(wardrobe->transform()->position());
  Step(3);
  ASSERT_TRUE(Shown("Canvas/HUD/CustomizeButton"));
  Click("Canvas/HUD/CustomizeButton");
  EXPECT_TRUE(Manager()->IsOpen(Popup::PlayerCustomization));
}

class CustomizationTest : public PopupsTest {
 protected:
  void SetUp() override {
    PopupsTest::SetUp();
    EnterLobby();
    ui::PopupViews::OpenCustomization();
    RunFor(0.4);
    picker = Manager()->Get<popups::PlayerCustomization>(Popup::PlayerCustomization);
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->gameObject()->ActiveInHierarchy());
  }
  bool Taken(int colour) {
    return picker->Slot(colour)->GetTransform()->GetChild(2)->gameObject()->ActiveSelf();
  }
  bool Framed(int colour) {
    auto* frame = picker->Slot(colour)->GetTransform()->GetChild(0)->gameObject();
    return frame->GetComponent<engine::Image>()->color == picker->_chosenSlotColor;
  }
  void ClickSlot(int colour) {
    Click("PopupLayer/PlayerCustomization/Body/Colors/Slot" + std::to_string(colour));
  }
  popups::PlayerCustomization* picker = nullptr;
};

TEST_F(CustomizationTest, GridShowsTakenColoursAndFramesTheLocalOne) {
  struct Case {
    int colour;
    bool taken;
    bool framed;
  };
  for (const Case& c : {Case{0, false, true}, Case{1, true, false}, Case{5, true, false},
                        Case{9, true, false}, Case{2, false, false}, Case{11, false, false}}) {
    SCOPED_TRACE(c.colour);
    EXPECT_EQ(Taken(c.colour), c.taken);
    EXPECT_EQ(Framed(c.colour), c.framed);
  }
}

TEST_F(CustomizationTest, TakenColoursCannotBePickedAndOnePickWaitsForTheServer) {
  ClickSlot(1);  // Bo's
  EXPECT_FALSE(picker->Busy());
  ClickSlot(0);  // the local player's own
  EXPECT_FALSE(picker->Busy());
  ClickSlot(3);
  EXPECT_TRUE(picker->Busy());
  ClickSlot(4);  // within the cooldown and while waiting: nothing more goes
  // While waiting, back does nothing; another player's change does not end the wait.
  RunFor(0.4);
  Click("PopupLayer/PlayerCustomization/Body/BackButton");
  EXPECT_TRUE(Manager()->IsOpen(Popup::PlayerCustomization));
  Receive(Endpoint::PlayerCustomize, fx::PlayerCustomizeResponse(2, 2, 4));
  EXPECT_TRUE(picker->Busy());
  EXPECT_TRUE(Taken(4)) << "another player's change shows at once";
  EXPECT_FALSE(Taken(1)) << "and frees the colour they left";

  // The server's answer to the local pick.
  Receive(Endpoint::PlayerCustomize, fx::PlayerCustomizeResponse(1, 1, 3));
  EXPECT_FALSE(picker->Busy());
  EXPECT_TRUE(Framed(3));
  EXPECT_FALSE(Framed(0));
  EXPECT_FALSE(Taken(0));
  EXPECT_FALSE(picker->NoticeShown());
  Click("PopupLayer/PlayerCustomization/Body/BackButton");
  EXPECT_FALSE(Manager()->IsOpen(Popup::PlayerCustomization));
}

// A refused pick (the server answers with the colour unchanged) says so and restores the grid;
// no answer at all ends the wait too.
TEST_F(CustomizationTest, RefusedOrUnansweredPickTellsThePlayerAndRestoresTheGrid) {
  ClickSlot(2);
  ASSERT_TRUE(picker->Busy());
  Receive(Endpoint::PlayerCustomize, fx::PlayerCustomizeResponse(1, 1, 0));
  EXPECT_FALSE(picker->Busy());
  EXPECT_TRUE(picker->NoticeShown());
  EXPECT_TRUE(Framed(0));
  EXPECT_FALSE(Framed(2));
  EXPECT_FALSE(Taken(2));

  RunFor(2.2);  // past the cooldown
  ClickSlot(6);
  ASSERT_TRUE(picker->Busy());
  Skip(static_cast<double>(popups::PlayerCustomization::kAnswerTimeoutSeconds) + 0.5);
  EXPECT_FALSE(picker->Busy());
  EXPECT_TRUE(Framed(0));
  Click("PopupLayer/PlayerCustomization/Body/BackButton");
  EXPECT_FALSE(Manager()->IsOpen(Popup::PlayerCustomization));
}

TEST_F(CustomizationTest, PlayersJoiningAndLeavingTakeAndFreeTheirColours) {
  Receive(Endpoint::PlayerJoin, fx::PlayerJoin({{6, 7, false, "Eve"}}));
  EXPECT_TRUE(Taken(7));
  Receive(Endpoint::PlayerDisconnect, fx::PlayerDisconnect(3, 0));
  EXPECT_FALSE(Taken(5)) << "the leaver's colour is free at once";
}

TEST_F(CustomizationTest, TheMatchStartClosesThePicker) {
  Receive(Endpoint::GameStart, fx::GameStart({2}));
  EXPECT_FALSE(Manager()->IsOpen(Popup::PlayerCustomization));
}

}  // namespace
}  // namespace uitest
