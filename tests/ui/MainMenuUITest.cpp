#include <SDL.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "engine/input/InputPump.h"
#include "engine/ui/RectTransform.h"
#include "match/EventNames.h"
#include "net/RouterFixture.h"
#include "schema/Packets_generated.h"
#include "ui/MainMenuScene.h"
#include "ui/MainMenuUI.h"

namespace uitest {
namespace {

using ui::LevelLoader;
using ui::MainMenuUI;

class MainMenuTest : public UiFixture {
 protected:
  void SetUp() override {
    MainMenuUI::services().joinMatch = [this](const std::string& code) { joins.push_back(code); };
    auto& scenes = loop->scenes();
    scenes.Register("MainMenu", [](engine::Scene& s) { ui::MainMenuScene::Build(s); });
    scenes.Register("Game", [](engine::Scene&) { engine::GameObject::Create("GameWorld"); });
    scenes.LoadScene("MainMenu");
    Step();
    menu = engine::GameObject::FindInScenes("MainMenu")->GetComponent<MainMenuUI>();
    ASSERT_NE(menu, nullptr);
    net::UserManager::i()->CurrentUser = net::User{"u1", "Pilot", ""};
  }

  engine::GameObject* Panel(const char* path) { return engine::GameObject::FindInScenes(path); }
  bool Shown(const char* path) {
    engine::GameObject* go = Panel(path);
    return go != nullptr && go->ActiveInHierarchy();
  }
  std::string ActiveScene() { return loop->scenes().GetActiveScene().name(); }
  void Publish(std::string_view event) { Game::EventManager::i()->Dispatch(event); }

  // The account arrives and the loading panel has made way for the main panel.
  void Reveal() {
    Publish(Game::EventNames::UserReady);
    RunFor(2.2);
  }

  // Keyboard input as the window system delivers it: SDL events queued, then one frame read by
  // the program's own event pump and routed by the UI, then the frame's updates.
  static void PushKey(SDL_Keycode sym, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
  }
  static void PushText(const std::string& text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text.c_str(), sizeof(e.text.text));
    SDL_PushEvent(&e);
  }
  // A key struck and let go, with the character it types (if any).
  static void Strike(SDL_Keycode sym, const std::string& typed = "") {
    PushKey(sym, true);
    if (!typed.empty()) PushText(typed);
    PushKey(sym, false);
  }
  void Frame() {
    auto& in = present.input();
    in.BeginFrame();
    engine::InputPump::Poll(in, nullptr);
    present.PollInput(false);
    Step();
  }
  void Click(const char* path) {
    engine::GameObject* go = Panel(path);
    ASSERT_NE(go, nullptr) << path;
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
  std::string Box(int i) { return menu->m_InputFields[static_cast<std::size_t>(i)].Get()->text(); }
  engine::InputField* Field(int i) {
    return menu->m_InputFields[static_cast<std::size_t>(i)].Get();
  }

  // The scene's router socket opened and the join acknowledged, so requests go out.
  net::testing::SocketRecord& OpenRouter() {
    for (int i = 0; i < 10 && factory->records.empty(); ++i) Step();
    net::testing::SocketRecord& router = factory->Last();
    router.QueueOpen();
    router.QueueMessage(net::testing::Envelope("r", "JA"));
    Step(2);
    return router;
  }
  // The new-game requests sent: the code asked for (or "private", or "" for any room).
  static std::vector<std::string> NewGames(const net::testing::SocketRecord& router) {
    std::vector<std::string> out;
    for (const auto& bytes : router.sent) {
      const net::testing::Sent sent = net::testing::Decode(bytes);
      if (sent.endpoint != "NG") continue;
      skarvel::schema::AlignedBytes align;
      const auto* request = align.Verify<Packets::NewGame>(sent.payload);
      if (request == nullptr) {
        out.push_back("<unreadable>");
      } else if (request->RoomCode() != nullptr) {
        out.push_back(request->RoomCode()->str());
      } else {
        out.push_back(request->Private() ? "private" : "");
      }
    }
    return out;
  }

  MainMenuUI* menu = nullptr;
  std::vector<std::string> joins;
};

// SDL's event queue for the keyboard tests (no window needed).
class SdlEvents {
 public:
  SdlEvents() { SDL_InitSubSystem(SDL_INIT_EVENTS); }
  ~SdlEvents() {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
};

TEST_F(MainMenuTest, AccountLoadedRevealsTheMainPanelWithTheName) {
  EXPECT_TRUE(Shown("Canvas/LoadingView"));
  Publish(Game::EventNames::UserReady);
  RunFor(2.2);
  EXPECT_FALSE(Shown("Canvas/LoadingView"));
  EXPECT_TRUE(Shown("Canvas/MainView"));
  EXPECT_EQ(Panel("Canvas/NameView/name")->GetComponent<engine::Text>()->text(), "Pilot");
}

TEST_F(MainMenuTest, NameInputShowsSaveOrTheMessage) {
  struct Case {
    const char* typed;
    const char* kept;  // what the input holds after its limit
    bool save;
    bool message;
  };
  const Case cases[] = {
      {"Abc123", "Abc123", true, false},
      {"abcdefghijkl", "abcdefghijkl", true, false},
      {"abcdefghijklm", "abcdefghijkl", true, false},  // the 13th is not taken
      {"two words", "two words", false, true},
      {"a-b", "a-b", false, true},
      {"", "", false, false},
  };
  menu->OnClickEdit();
  auto* field = menu->m_NamechangeField.Get();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "Pilot");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    field->SetText("x");  // a valid name first, so both widgets move
    field->SetText("a b");
    field->SetText(c.typed);
    EXPECT_EQ(field->text(), c.kept);
    EXPECT_EQ(Shown("Canvas/NameChangeView/NameField/Button"), c.save);
    EXPECT_EQ(Shown("Canvas/NameChangeView/Text (TMP)_1"), c.message);
  }
}

TEST_F(MainMenuTest, SaveRenamesTheAccountAndClosesTheDialog) {
  menu->OnClickEdit();
  menu->m_NamechangeField.Get()->SetText("Nova7");
  menu->OnClickSave();
  EXPECT_EQ(net::UserManager::i()->CurrentUser->Name, "Nova7");
  EXPECT_EQ(Panel("Canvas/NameView/name")->GetComponent<engine::Text>()->text(), "Nova7");
  EXPECT_FALSE(Shown("Canvas/NameChangeView"));
}

TEST_F(MainMenuTest, SceneSwitchWaitsForBothTheLoadAndTheServer) {
  struct Case {
    const char* name;
    int loadFrames;  // frames the background load takes to reach 0.9
    int ackAfter;    // frames after Play until the server accepts
  };
  const Case cases[] = {
      {"acceptance before the load is ready", 60, 5},
      {"load ready long before the acceptance", 3, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loop->scenes().SetLoadFrames(c.loadFrames);
    loop->scenes().LoadScene("MainMenu");
    Step();
    menu = engine::GameObject::FindInScenes("MainMenu")->GetComponent<MainMenuUI>();
    LevelLoader::GameReady = false;
    joins.clear();

    menu->OnClickPlay();
    EXPECT_TRUE(Shown("Canvas/LoadingView"));
    Publish(Game::EventNames::ServerAccepted);
    EXPECT_EQ(joins, std::vector<std::string>{""});
    Step(c.ackAfter);
    EXPECT_EQ(ActiveScene(), "MainMenu");
    LevelLoader::GameReady = true;
    int frames = 0;
    while (ActiveScene() == "MainMenu" && frames < 600) {
      Step();
      ++frames;
    }
    EXPECT_EQ(ActiveScene(), "Game");
    // The rest of the load (when it came last) plus the bar step and the 0.5 s fade.
    const int loadLeft = c.loadFrames > c.ackAfter ? c.loadFrames - c.ackAfter : 0;
    EXPECT_GE(frames, loadLeft + 30);
    EXPECT_LE(frames, loadLeft + 50);
    EXPECT_FALSE(LevelLoader::GameReady);
  }
}

TEST_F(MainMenuTest, RefusedJoinReturnsToTheMainPanelAndPlayWorksAgain) {
  loop->scenes().SetLoadFrames(3);
  menu->OnClickPlay();
  Step(20);
  menu->m_ActiveFieldIndex = 4;
  Game::EventManager::i()->Dispatch(Game::EventNames::RoomJoinFailed, "Room is full");
  EXPECT_EQ(menu->m_ActiveFieldIndex, 0);
  EXPECT_FALSE(Shown("Canvas/LoadingView"));
  EXPECT_TRUE(Shown("Canvas/MainView"));
  Step(20);
  EXPECT_EQ(ActiveScene(), "MainMenu");

  // The held load of the refused attempt is still queued; the second Play must not stall
  // behind it.
  menu->OnClickPlay();
  LevelLoader::GameReady = true;
  Step(90);
  EXPECT_EQ(ActiveScene(), "Game");
}

TEST_F(MainMenuTest, PlayWaitsForTheAccount) {
  // The router drops requests before it knows the account: Play would wait for ever.
  net::UserManager::i()->CurrentUser.reset();
  menu->OnClickPlay();
  EXPECT_FALSE(menu->IsLoadingGame());
  EXPECT_EQ(menu->PendingLoad(), nullptr);
}

// The code goes to the router with the new-game request once the sixth box has its character,
// the match scene loads behind the loading panel like Play's, and the join sent when the game
// server accepts the connection carries the code.
TEST_F(MainMenuTest, RoomCodeAsksTheRouterAfterTheSixthCharacterAndTheJoinCarriesIt) {
  net::testing::SocketRecord& router = OpenRouter();
  menu->OnClickPlayWithFriends();
  EXPECT_EQ(menu->CurrentView(), MainMenuUI::View::Join);
  EXPECT_TRUE(Shown("Canvas/JoinView"));
  EXPECT_FALSE(Shown("Canvas/MainView"));
  const std::string code = "K7Q2ZX";
  for (std::size_t i = 0; i < code.size(); ++i) {
    EXPECT_TRUE(NewGames(router).empty());
    EXPECT_EQ(menu->m_ActiveFieldIndex, static_cast<int>(i));
    auto* field = menu->m_InputFields[static_cast<std::size_t>(menu->m_ActiveFieldIndex)].Get();
    EXPECT_TRUE(field->isFocused());
    field->SetText(std::string(1, code[i]) + "extra");  // one character per box
  }
  EXPECT_EQ(NewGames(router), std::vector<std::string>{code});
  EXPECT_TRUE(Shown("Canvas/LoadingView"));
  EXPECT_NE(menu->PendingLoad(), nullptr);
  EXPECT_TRUE(joins.empty()) << "no join before the game server accepts";
  Publish(Game::EventNames::ServerAccepted);
  EXPECT_EQ(joins, std::vector<std::string>{code});
}

// Typed lower case, a code is shown and sent in upper case; Backspace in an empty box goes back
// to the one before and clears it; a click on a box makes it the one typed into.
TEST_F(MainMenuTest, RoomCodeBoxesUpperCaseGoBackOnBackspaceAndFollowTheClick) {
  const SdlEvents sdl;
  net::testing::SocketRecord& router = OpenRouter();
  Reveal();
  Click("Canvas/MainView/PlayWithFriendsButton");
  for (const char c : std::string("k7q")) Strike(SDLK_a, std::string(1, c));
  Frame();
  EXPECT_EQ(Box(0) + Box(1) + Box(2), "K7Q");
  EXPECT_EQ(menu->m_ActiveFieldIndex, 3);
  Strike(SDLK_BACKSPACE);  // box 3 is empty: back to box 2, cleared
  Frame();
  EXPECT_EQ(menu->m_ActiveFieldIndex, 2);
  EXPECT_TRUE(Field(2)->isFocused());
  EXPECT_EQ(Box(2), "");
  Strike(SDLK_BACKSPACE);
  Strike(SDLK_BACKSPACE);
  Frame();
  EXPECT_EQ(menu->m_ActiveFieldIndex, 0);
  EXPECT_EQ(Box(0) + Box(1), "");
  Strike(SDLK_BACKSPACE);  // nothing before the first box
  Frame();
  EXPECT_EQ(menu->m_ActiveFieldIndex, 0);

  for (const char c : std::string("ab2zx9")) Strike(SDLK_a, std::string(1, c));
  Frame();
  ASSERT_EQ(NewGames(router), std::vector<std::string>{"AB2ZX9"});
  menu->ShowMainView();  // given up: back to the menu

  // A wrong character corrected by clicking its box: only that box changes.
  Click("Canvas/MainView/PlayWithFriendsButton");
  for (const char c : std::string("QW")) Strike(SDLK_a, std::string(1, c));
  Frame();
  Click("Canvas/JoinView/Code0");
  EXPECT_EQ(menu->m_ActiveFieldIndex, 0);
  EXPECT_TRUE(Field(0)->isFocused());
  EXPECT_EQ(Box(0), "") << "the clicked box is cleared for its new character";
  Strike(SDLK_a, "E");
  Frame();
  EXPECT_EQ(menu->m_ActiveFieldIndex, 2) << "on to the next empty box";
  for (const char c : std::string("RTY-U")) Strike(SDLK_a, std::string(1, c));
  Frame();
  EXPECT_EQ(NewGames(router), (std::vector<std::string>{"AB2ZX9", "EWRTYU"}))
      << "a character that is not a letter or digit is not taken";
}

// "Create private room" asks the router for a private room and loads the match like Play; a
// refusal shows its text on the main panel, and the next attempt takes it away.
TEST_F(MainMenuTest, PrivateRoomAsksTheRouterAndARefusalIsShownOnTheMainPanel) {
  net::testing::SocketRecord& router = OpenRouter();
  Reveal();
  Click("Canvas/MainView/PrivateRoomButton");
  EXPECT_EQ(NewGames(router), std::vector<std::string>{"private"});
  EXPECT_TRUE(menu->IsLoadingGame());
  EXPECT_TRUE(Shown("Canvas/LoadingView"));
  Publish(Game::EventNames::ServerAccepted);
  EXPECT_EQ(joins, std::vector<std::string>{""});

  Game::EventManager::i()->Dispatch(Game::EventNames::RoomJoinFailed, "That room is full");
  EXPECT_FALSE(Shown("Canvas/LoadingView"));
  EXPECT_TRUE(Shown("Canvas/MainView"));
  ASSERT_TRUE(Shown("Canvas/MainView/JoinRefusal"));
  EXPECT_EQ(Panel("Canvas/MainView/JoinRefusal/Text")->GetComponent<engine::Text>()->text(),
            "That room is full");
  Click("Canvas/MainView/PlayWithFriendsButton");
  menu->ShowMainView();
  EXPECT_FALSE(Shown("Canvas/MainView/JoinRefusal"));
}

TEST_F(MainMenuTest, RoomCodeTypedFasterThanTheFramesFillsEveryBox) {
  // However many key strokes land in one frame, each character goes to its own box in order.
  const SdlEvents sdl;
  net::testing::SocketRecord& router = OpenRouter();
  Reveal();
  for (int perFrame : {1, 2, 3, 6}) {
    SCOPED_TRACE(perFrame);
    router.sent.clear();
    menu->OnClickPlayWithFriends();
    const std::string code = "ABCDEF";
    for (std::size_t i = 0; i < code.size(); ++i) {
      Strike(SDLK_a + (code[i] - 'A'), std::string(1, code[i]));
      if ((i + 1) % static_cast<std::size_t>(perFrame) == 0) Frame();
    }
    EXPECT_EQ(NewGames(router), std::vector<std::string>{code});
    EXPECT_TRUE(Shown("Canvas/LoadingView"));
    menu->ShowMainView();
  }
}

TEST_F(MainMenuTest, NameFieldTakesEveryStrokeAndRepeatAndSubmitsOnEnter) {
  const SdlEvents sdl;
  Reveal();
  menu->OnClickEdit();
  auto* field = menu->m_NamechangeField.Get();
  EXPECT_TRUE(field->isFocused()) << "the dialog opens ready for typing";
  EXPECT_EQ(field->text(), "Pilot");
  for (const char* c : {"N", "o", "v", "a"}) Strike(SDLK_a, c);  // one frame
  Frame();
  EXPECT_EQ(field->text(), "PilotNova");
  for (int i = 0; i < 3; ++i) Strike(SDLK_BACKSPACE);  // three strokes within one frame
  Frame();
  EXPECT_EQ(field->text(), "PilotN");
  // Held down: the first press and each of the system's repeats take one character.
  PushKey(SDLK_BACKSPACE, true);
  Frame();
  PushKey(SDLK_BACKSPACE, true, true);
  PushKey(SDLK_BACKSPACE, true, true);
  Frame();
  PushKey(SDLK_BACKSPACE, true, true);
  PushKey(SDLK_BACKSPACE, false);
  Frame();
  EXPECT_EQ(field->text(), "Pi");
  Strike(SDLK_x, "x");
  Strike(SDLK_RETURN);
  Frame();
  EXPECT_EQ(net::UserManager::i()->CurrentUser->Name, "Pix");
  EXPECT_FALSE(Shown("Canvas/NameChangeView"));
}

TEST_F(MainMenuTest, FocusedFieldShowsABlinkingCaretAfterItsTextAndALitFrame) {
  Reveal();
  menu->OnClickEdit();
  auto* field = menu->m_NamechangeField.Get();
  auto* frame = field->focusFrame.Get();
  ASSERT_NE(frame, nullptr);
  engine::GameObject* caret = Panel("Canvas/NameChangeView/NameField/Caret");
  ASSERT_NE(caret, nullptr);
  Step();
  EXPECT_TRUE(caret->ActiveSelf());
  EXPECT_EQ(frame->color, field->focusColor);
  const float shortX = caret->GetComponent<engine::RectTransform>()->anchoredPosition.x;
  field->OnText("LongerName");
  Step();
  EXPECT_GT(caret->GetComponent<engine::RectTransform>()->anchoredPosition.x, shortX + 20)
      << "the caret follows the end of the text";
  RunFor(static_cast<double>(engine::InputField::kCaretBlinkSeconds) + 0.05);
  EXPECT_FALSE(caret->ActiveSelf()) << "off for the second half of the blink";
  RunFor(static_cast<double>(engine::InputField::kCaretBlinkSeconds));
  EXPECT_TRUE(caret->ActiveSelf());
  menu->OnClickBack();
  EXPECT_FALSE(field->isFocused());
  EXPECT_FALSE(caret->ActiveSelf());
  EXPECT_NE(frame->color, field->focusColor);
}

TEST_F(MainMenuTest, LoadingPanelCoversTheMenuAndTakesItsClicks) {
  // At launch (and back from a match) the menu waits for the account behind the loading panel.
  Step();
  ASSERT_TRUE(Shown("Canvas/LoadingView"));
  ASSERT_TRUE(Shown("Canvas/MainView/PlayButton"));
  const engine::RectF play =
      Panel("Canvas/MainView/PlayButton")->GetComponent<engine::RectTransform>()->rect();
  engine::GameObject* top = present.ui().Raycast({play.x + play.w / 2, play.y + play.h / 2});
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->GetTransform()->IsChildOf(Panel("Canvas/LoadingView")->GetTransform()))
      << "topmost at the Play button: " << top->name();
  Click("Canvas/MainView/PlayButton");
  EXPECT_FALSE(menu->IsLoadingGame());
  Reveal();
  Click("Canvas/MainView/PlayButton");
  EXPECT_TRUE(menu->IsLoadingGame());
}

TEST_F(MainMenuTest, BackFromTheRoomCodeLeavesNoLoadingPanelNorOldCharacters) {
  Reveal();
  struct Case {
    const char* name;
    const char* typed;
    const char* back;  // the Back button that is on screen then
  };
  const Case cases[] = {
      {"part of a code", "K7Q", "Canvas/JoinView/BackButton"},
      {"a whole code, waiting for the server", "K7Q2ZX", "Canvas/LoadingView/BackButton"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Click("Canvas/MainView/PlayWithFriendsButton");
    for (const char* ch = c.typed; *ch != 0; ++ch) {
      menu->m_InputFields[static_cast<std::size_t>(menu->m_ActiveFieldIndex)].Get()->OnText(
          std::string(1, *ch));
    }
    EXPECT_TRUE(Shown(c.back));
    Click(c.back);
    EXPECT_FALSE(Shown("Canvas/LoadingView"));
    EXPECT_FALSE(Shown("Canvas/JoinView"));
    EXPECT_TRUE(Shown("Canvas/MainView"));
    Click("Canvas/MainView/PlayWithFriendsButton");
    EXPECT_EQ(menu->m_ActiveFieldIndex, 0);
    for (int i = 0; i < MainMenuUI::kRoomCodeLength; ++i) EXPECT_EQ(Box(i), "") << i;
    menu->ShowMainView();
  }
}

}  // namespace
}  // namespace uitest
