// The accessibility options and the ways to play without a pointer, in the program's own
// scenes: the options in the settings dialog stored in the preferences and read back at the
// next start, the colour names on the figures' tags and the meeting cards, the text scale on
// every label, the keyboard working the menu and its dialogs, and a game controller (SDL's
// virtual controller) read by the program's event pump, plugged in and pulled out.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "UiFixture.h"
#include "engine/Accessibility.h"
#include "engine/GameObject.h"
#include "engine/Prefs.h"
#include "engine/input/InputPump.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "match/EventManager.h"
#include "match/EventNames.h"
#include "match/GameplayManager.h"
#include "match/PlayerController.h"
#include "match/ServerMessages.h"
#include "match/Sounds.h"
#include "match/World.h"
#include "meetings/ChatSystemUI.h"
#include "net/PacketHelper.h"
#include "popups/PopupManager.h"
#include "popups/SettingsPopup.h"
#include "schema/Buffers.h"
#include "schema/MessageFixtures.h"
#include "sim/AssetsDir.h"
#include "sim/Station.h"
#include "sound/SoundManager.h"
#include "ui/AvatarView.h"
#include "ui/GameScene.h"
#include "ui/MainMenuScene.h"
#include "ui/MainMenuUI.h"
#include "ui/SoundHooks.h"

namespace uitest {
namespace {

namespace fx = skarvel::fixtures;
using engine::Accessibility;
using engine::Key;
using Endpoint = UDPPackets::GameUDPEndpoints;
using Game::GameplayManager;
using popups::Popup;
using popups::PopupManager;

constexpr int kControl = 3;  // the identity blackout of the station's sabotage table

class AccessibilityTest : public UiFixture {
 protected:
  AccessibilityTest() { SDL_InitSubSystem(SDL_INIT_EVENTS); }
  ~AccessibilityTest() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

  void SetUp() override {
    auto load = skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json");
    ASSERT_TRUE(load.station) << load.error;
    station.emplace(std::move(*load.station));
    Start();
  }
  void TearDown() override {
    GameplayManager::ResetForTests();
    Accessibility::Load(engine::Prefs(std::filesystem::path{}));  // every option back to default
  }
  // The program's start-up as main does it, up to the main panel of the menu.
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
    net::UserManager::i()->CurrentUser = net::User{"u1", "Pilot", ""};
    Game::EventManager::i()->Dispatch(Game::EventNames::UserReady);
    RunFor(2.2);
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
    Accessibility::Load(engine::Prefs(std::filesystem::path{}));  // nothing kept in memory
    engine::Prefs::UseFile(file);
    loop = std::make_unique<engine::MainLoop>(clock);
    present.Attach(*loop);
    ui::GameSystem::UseSocketFactory(factory);
    Start();
  }

  static PopupManager* Manager() { return PopupManager::i(); }
  static engine::GameObject* Find(const std::string& path) {
    return engine::GameObject::FindInScenes(path);
  }
  static bool Shown(const std::string& path) {
    engine::GameObject* go = Find(path);
    return go != nullptr && go->ActiveInHierarchy();
  }
  popups::SettingsPopup* OpenSettings() {
    Manager()->Open(Popup::Settings);
    RunFor(0.4);
    return Manager()->Get<popups::SettingsPopup>(Popup::Settings);
  }
  // The shown, non-empty labels under `go`.
  static void Collect(engine::GameObject& go, std::vector<engine::Text*>& out) {
    if (!go.ActiveInHierarchy()) return;
    for (engine::Text* t : go.GetComponents<engine::Text>()) {
      if (!t->text().empty()) out.push_back(t);
    }
    const engine::Transform* tr = go.GetTransform();
    for (std::size_t i = 0; i < tr->childCount(); ++i) Collect(*tr->GetChild(i)->gameObject(), out);
  }
  ui::MainMenuUI* Menu() { return Find("MainMenu")->GetComponent<ui::MainMenuUI>(); }

  // One frame read as the window system delivers it: the queued SDL events through the
  // program's event pump (A means Enter while a menu or dialog has the keyboard, as the
  // presentation tells it), routed by the UI, then the frame's updates and drawing.
  void Frame() {
    auto& in = present.input();
    in.BeginFrame();
    engine::InputPump::Poll(in, nullptr, present.ui().TopNavGroup() != nullptr);
    present.PollInput(false);
    Step();
  }
  static void PushKey(SDL_Keycode sym, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
  }
  // A key struck and let go, in one frame.
  void Strike(SDL_Keycode sym) {
    PushKey(sym, true);
    PushKey(sym, false);
    Frame();
  }
  std::string FocusedPath() {
    engine::Selectable* s = present.ui().NavFocused();
    if (s == nullptr) return "";
    std::string path;
    for (const engine::Transform* t = s->transform(); t != nullptr; t = t->parent()) {
      path = t->gameObject()->name() + (path.empty() ? "" : "/" + path);
    }
    return path;
  }
  void Click(const std::string& path) {
    engine::GameObject* go = Find(path);
    ASSERT_NE(go, nullptr) << path;
    auto& in = present.input();
    in.BeginFrame();
    present.PollInput(false);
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

  // The match scene of a room joined as player 1 with three others; Bo (2) is the Imposter.
  void StartMatch() {
    const fx::Bytes ack = fx::JoinMatchAck(true, "welcome", 1, "QX4ZP1", {}, kRoster);
    const auto* table = skarvel::schema::Verify<UDPPackets::JoinMatchAck>(ack);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(GameplayManager::Make()->ApplyJoinMatchAck(*table, "Pilot"));
    loop->scenes().LoadScene("Game");
    Step(2);
    ASSERT_NE(Game::World::i(), nullptr);
    Receive(Endpoint::GameStart, fx::GameStart({2}));
    Step(2);
  }
  static void Receive(Endpoint endpoint, const fx::Bytes& bytes) {
    ASSERT_TRUE(Game::VerifyServerMessage(endpoint, bytes));
    GameplayManager::i()->OnMessage(endpoint, bytes, 0);
  }
  // What a figure's name tag says now (empty when it is not shown).
  std::string Tag(int number) {
    Step();
    Game::PlayerController* figure = Game::World::i()->GetPlayerController(number);
    engine::Text* tag = figure->GetComponent<ui::AvatarView>()->nameTag.Get();
    return tag->gameObject()->ActiveSelf() ? tag->text() : "";
  }

  const std::vector<fx::PlayerFields> kRoster = {
      {1, 0, false, "Pilot"}, {2, 3, false, "Bo"}, {3, 5, false, "Cy"}, {4, 9, false, "Dee"}};
  std::optional<skarvel::sim::Station> station;
};

// The three options set in the dialog are in force after a restart (read from the file the
// program stores its preferences in), and stored values the program does not know read as the
// defaults.
TEST_F(AccessibilityTest, OptionsSurviveARestartAndUnknownStoredValuesReadAsDefaults) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("skarvel-access-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto file = dir / "prefs";
  Restart(file);
  popups::SettingsPopup* settings = OpenSettings();
  EXPECT_FALSE(settings->_colourNamesToggle.Get()->isOn());
  EXPECT_FALSE(settings->_reducedMotionToggle.Get()->isOn());
  EXPECT_EQ(settings->_textScaleLabel.Get()->text(), "Text size: 100 %");
  Click("PopupLayer/Settings/Body/ColourNamesToggle");
  Click("PopupLayer/Settings/Body/ReducedMotionToggle");
  Click("PopupLayer/Settings/Body/TextScaleButton");
  Click("PopupLayer/Settings/Body/TextScaleButton");
  EXPECT_EQ(settings->_textScaleLabel.Get()->text(), "Text size: 150 %");

  Restart(file);
  EXPECT_TRUE(Accessibility::Get().colourNames);
  EXPECT_TRUE(Accessibility::Get().reducedMotion);
  EXPECT_EQ(Accessibility::Get().textScalePercent, 150);
  EXPECT_FLOAT_EQ(engine::Text::TextScale(), 1.5f) << "applied at start-up";
  settings = OpenSettings();
  EXPECT_TRUE(settings->_colourNamesToggle.Get()->isOn());
  EXPECT_TRUE(settings->_reducedMotionToggle.Get()->isOn());
  EXPECT_EQ(settings->_textScaleLabel.Get()->text(), "Text size: 150 %");
  Click("PopupLayer/Settings/Body/TextScaleButton");
  EXPECT_EQ(settings->_textScaleLabel.Get()->text(), "Text size: 100 %") << "round again";

  // A file written by another version or by hand: values out of range are not taken.
  Restart({});
  {
    engine::Prefs stored(file);
    stored.SetInt(Accessibility::kTextScaleKey, 137);
    stored.SetInt(Accessibility::kColourNamesKey, 7);
    stored.SetInt(Accessibility::kReducedMotionKey, -1);
    ASSERT_TRUE(stored.Save());
  }
  Restart(file);
  EXPECT_FALSE(Accessibility::Get().colourNames);
  EXPECT_FALSE(Accessibility::Get().reducedMotion);
  EXPECT_EQ(Accessibility::Get().textScalePercent, 100);
  EXPECT_FLOAT_EQ(engine::Text::TextScale(), 1.0f);
  Restart({});
  std::filesystem::remove_all(dir);
}

// With colour names on, each figure's tag and each meeting card name the player's colour; the
// identity blackout hides them with the names for a living Agent, not for the Imposter.
TEST_F(AccessibilityTest, ColourNamesFollowTheOptionAndHideWithTheBlackout) {
  StartMatch();
  EXPECT_EQ(Tag(2), "Bo");
  Accessibility::SetColourNames(true);
  EXPECT_EQ(Tag(2), "Bo (Blue)");
  EXPECT_EQ(Tag(3), "Cy (Pink)");

  Receive(Endpoint::Sabotage, fx::Sabotage(kControl));
  Step(110);
  EXPECT_EQ(Tag(2), "") << "the blackout hides the name and its colour alike";
  Receive(Endpoint::SabotageFinish, fx::SabotageFinish(kControl));
  Step(110);
  EXPECT_EQ(Tag(2), "Bo (Blue)");

  // The meeting cards, built when the meeting opens.
  Receive(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3));
  Step(2);
  std::vector<std::string> names;
  for (const auto& view : meetings::ChatSystemUI::instance()->ProfileViews()) {
    if (const engine::Text* name = view.name.Get();
        name != nullptr && view.card.Get() != nullptr && view.card.Get()->ActiveSelf()) {
      names.push_back(name->text());
    }
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "Dee (Periwinkle)"), names.end())
      << ::testing::PrintToString(names);
  Accessibility::SetColourNames(false);
  EXPECT_EQ(Tag(2), "Bo");
}

// A larger text scale draws every label larger, but none past its own rectangle: measured on
// the menu's and the settings dialog's labels as drawn.
TEST_F(AccessibilityTest, TextScaleEnlargesLabelsWithinTheirRectangles) {
  OpenSettings();
  const auto labels = [] {
    std::vector<engine::Text*> out;
    for (const char* root : {"Canvas", "PopupLayer"}) {
      Collect(*Find(root), out);
    }
    return out;
  };
  const std::vector<engine::Text*> all = labels();
  ASSERT_GT(all.size(), 10u);
  for (engine::Text* t : all) EXPECT_EQ(t->drawnFontSize(), t->fontSize()) << t->text();

  Accessibility::SetTextScale(150);
  Step(2);
  int larger = 0;
  for (engine::Text* t : labels()) {
    SCOPED_TRACE(t->text());
    EXPECT_GE(t->drawnFontSize(), t->fontSize());
    EXPECT_LE(t->drawnFontSize(), (t->fontSize() * 3 + 1) / 2);
    larger += t->drawnFontSize() > t->fontSize() ? 1 : 0;
    // What it draws fits its rectangle (unless it did not fit at its own size either).
    if (t->drawnFontSize() > t->fontSize()) {
      const engine::RectF r = t->GetComponent<engine::RectTransform>()->rect();
      EXPECT_LE(t->preferredHeight(r.w), r.h + 0.5f);
      if (!t->wrap) {
        EXPECT_LE(t->preferredWidth(), r.w + 0.5f);
      }
    }
  }
  EXPECT_GT(larger, static_cast<int>(all.size()) / 2) << "most labels have room to grow";
  const engine::Text* play = Find("Canvas/MainView/PlayButton/Text")->GetComponent<engine::Text>();
  EXPECT_GT(play->drawnFontSize(), play->fontSize());
}

// The keyboard alone: from the menu into the settings, an option changed, back out with Escape,
// then Play; the focus mark shows while the keyboard is in use and goes with the pointer.
TEST_F(AccessibilityTest, KeyboardAloneWalksMenuSettingsBackAndPlay) {
  // Tab goes round the widgets of the group on top in order (at most once round).
  const auto tabTo = [&](const std::string& path) {
    for (int i = 0; i < 30 && FocusedPath() != path; ++i) Strike(SDLK_TAB);
    return FocusedPath() == path;
  };
  EXPECT_FALSE(present.ui().NavMarkShown());
  Strike(SDLK_DOWN);
  EXPECT_EQ(FocusedPath(), "Canvas/MainView/PlayButton") << "the first key shows where it is";
  EXPECT_TRUE(present.ui().NavMarkShown());
  Strike(SDLK_DOWN);
  EXPECT_EQ(FocusedPath(), "Canvas/MainView/PlayWithFriendsButton") << "the one below";
  ASSERT_TRUE(tabTo("Canvas/MainView/SettingsButton")) << FocusedPath();
  Strike(SDLK_RETURN);
  ASSERT_TRUE(Manager()->IsOpen(Popup::Settings));
  RunFor(0.4);

  EXPECT_EQ(FocusedPath(), "PopupLayer/Settings/Body/SoundToggle") << "the dialog takes the keys";
  EXPECT_TRUE(present.ui().NavMarkShown());
  ASSERT_TRUE(tabTo("PopupLayer/Settings/Body/ColourNamesToggle")) << FocusedPath();
  Strike(SDLK_SPACE);
  EXPECT_TRUE(Accessibility::Get().colourNames);
  Strike(SDLK_ESCAPE);
  EXPECT_FALSE(Manager()->IsOpen(Popup::Settings));
  EXPECT_EQ(FocusedPath(), "Canvas/MainView/SettingsButton") << "back where it was";

  ASSERT_TRUE(tabTo("Canvas/MainView/PlayButton")) << FocusedPath();
  Strike(SDLK_RETURN);
  EXPECT_TRUE(Menu()->IsLoadingGame()) << "Play asked the router for a game";

  Click("Canvas/LoadingView");
  EXPECT_FALSE(present.ui().NavMarkShown()) << "the pointer in use hides the mark";
}

// Escape backs out of the room code panel, also after it ended the typing in a code box.
TEST_F(AccessibilityTest, EscapeBacksOutOfTheRoomCodePanel) {
  Click("Canvas/MainView/PlayWithFriendsButton");
  ASSERT_TRUE(Shown("Canvas/JoinView"));
  Strike(SDLK_ESCAPE);  // the code box had the focus: it ends the typing
  Strike(SDLK_ESCAPE);
  EXPECT_FALSE(Shown("Canvas/JoinView"));
  EXPECT_TRUE(Shown("Canvas/MainView"));
}

// Reduced motion shortens the dialogs' slide.
TEST_F(AccessibilityTest, ReducedMotionShortensTheDialogSlide) {
  Accessibility::SetReducedMotion(true);
  Manager()->Open(Popup::Settings);
  auto* body = Find("PopupLayer/Settings/Body")->GetComponent<engine::RectTransform>();
  EXPECT_GT(body->anchoredPosition.y, 900.0f);
  RunFor(
      static_cast<double>(popups::BasePopup::kSlideSeconds * Accessibility::kReducedMotionShare) +
      0.05);
  EXPECT_FLOAT_EQ(body->anchoredPosition.y, 0.0f) << "in place well before 0.3 s";
}

// The meeting's vote with the keyboard alone: the keys move over the cards, Enter opens a
// card's choice and Enter on its confirm button sends the vote.
TEST_F(AccessibilityTest, KeyboardAloneCastsAVote) {
  std::vector<std::pair<Endpoint, fx::Bytes>> sent;
  const net::PacketHelper::Sender previous =
      net::PacketHelper::SetSender([&](Endpoint e, std::span<const std::uint8_t> b, bool) {
        sent.emplace_back(e, fx::Bytes(b.begin(), b.end()));
      });
  StartMatch();
  Game::EventManager::i()->Dispatch(Game::EventNames::StartEndScreenClosed);
  Receive(Endpoint::EmergencyMeeting, fx::EmergencyMeetingInfo(3));
  Skip(3.0 + 4.5);  // the banner and the discussion's opening
  Receive(Endpoint::StartVoting, fx::StartVoting(20));
  Step();
  const meetings::ProfileView* bo = nullptr;
  for (const auto& v : meetings::ChatSystemUI::instance()->ProfileViews()) {
    if (v.profile.playerNum == 2) bo = &v;
  }
  ASSERT_NE(bo, nullptr);
  const auto tabTo = [&](const engine::Selectable* target) {
    for (int i = 0; i < 20 && present.ui().NavFocused() != target; ++i) Strike(SDLK_TAB);
    return present.ui().NavFocused() == target;
  };
  ASSERT_TRUE(tabTo(bo->clickButton.Get())) << FocusedPath();
  Strike(SDLK_RETURN);
  ASSERT_TRUE(bo->selected->ActiveSelf()) << "the card's choice opened";
  ASSERT_TRUE(tabTo(bo->yesButton.Get())) << FocusedPath();
  Strike(SDLK_RETURN);
  int votes = 0;
  for (const auto& [endpoint, bytes] : sent) {
    if (endpoint != Endpoint::RegisterVote) continue;
    ++votes;
    const auto* vote = skarvel::schema::Verify<UDPPackets::RegisterVote>(bytes);
    ASSERT_NE(vote, nullptr);
    EXPECT_EQ(vote->Vote(), 2);
  }
  EXPECT_EQ(votes, 1);
  net::PacketHelper::SetSender(previous);
}

// A controller through SDL's virtual joystick: plugged in it is opened, its D-pad moves the
// menu's focus and A presses, B backs out of a panel, the stick steers; pulled out it lets go
// of what it held.
TEST_F(AccessibilityTest, VirtualControllerWorksTheMenuAndIsLetGoWhenPulledOut) {
  ASSERT_TRUE(engine::InputPump::StartControllers()) << SDL_GetError();
  const int device = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  Frame();
  ASSERT_EQ(engine::InputPump::Controllers(), 1u) << "opened as it was plugged in";
  SDL_Joystick* pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
  ASSERT_NE(pad, nullptr);
  const auto press = [&](SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(pad, b, SDL_PRESSED);
    Frame();
    SDL_JoystickSetVirtualButton(pad, b, SDL_RELEASED);
    Frame();
  };
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);  // shows the focus on Play
  press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_EQ(FocusedPath(), "Canvas/MainView/PlayWithFriendsButton");
  press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_TRUE(Shown("Canvas/JoinView")) << "A presses in a menu";
  press(SDL_CONTROLLER_BUTTON_B);  // ends the typing in the code box
  press(SDL_CONTROLLER_BUTTON_B);
  EXPECT_FALSE(Shown("Canvas/JoinView")) << "B backs out";
  EXPECT_TRUE(Shown("Canvas/MainView"));

  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
  Frame();
  EXPECT_NEAR(present.input().Stick().x, 1.0f, 1e-3f);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_X, SDL_PRESSED);
  Frame();
  EXPECT_TRUE(present.input().KeyHeld(Key::Q)) << "X is the kill key";

  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
  Frame();
  EXPECT_EQ(engine::InputPump::Controllers(), 0u);
  EXPECT_FALSE(present.input().KeyHeld(Key::Q)) << "let go when pulled out";
  EXPECT_FLOAT_EQ(present.input().Stick().x, 0.0f);

  // Plugged in again, it works again.
  const int again = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(again, 0) << SDL_GetError();
  Frame();
  EXPECT_EQ(engine::InputPump::Controllers(), 1u);
  SDL_JoystickDetachVirtual(again);
  Frame();
}

}  // namespace
}  // namespace uitest
