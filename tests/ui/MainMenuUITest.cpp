#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "match/EventNames.h"
#include "ui/MainMenuScene.h"
#include "ui/MainMenuUI.h"

namespace uitest {
namespace {

using Game::LevelLoader;
using Game::MainMenuUI;

class MainMenuTest : public UiFixture {
 protected:
  void SetUp() override {
    MainMenuUI::services().joinMatch = [this](const std::string& code) { joins.push_back(code); };
    auto& scenes = loop->scenes();
    scenes.Register("MainMenu", [](engine::Scene& s) { Game::MainMenuScene::Build(s); });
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

  MainMenuUI* menu = nullptr;
  std::vector<std::string> joins;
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

TEST_F(MainMenuTest, RoomCodeJoinsAfterTheSixthCharacterOnly) {
  menu->OnClickPlayWithFriends();
  EXPECT_EQ(menu->CurrentView(), MainMenuUI::View::Join);
  EXPECT_TRUE(Shown("Canvas/JoinView"));
  EXPECT_FALSE(Shown("Canvas/MainView"));
  const std::string code = "K7Q2ZX";
  for (std::size_t i = 0; i < code.size(); ++i) {
    EXPECT_TRUE(joins.empty());
    EXPECT_EQ(menu->m_ActiveFieldIndex, static_cast<int>(i));
    auto* field = menu->m_InputFields[static_cast<std::size_t>(menu->m_ActiveFieldIndex)].Get();
    EXPECT_TRUE(field->isFocused());
    field->SetText(std::string(1, code[i]) + "extra");  // one character per box
  }
  EXPECT_EQ(joins, std::vector<std::string>{code});
  EXPECT_TRUE(Shown("Canvas/LoadingView"));
  EXPECT_EQ(menu->PendingLoad(), nullptr);  // no scene load on this path
  menu->ShowMainView();
  EXPECT_TRUE(Shown("Canvas/MainView"));
}

}  // namespace
}  // namespace uitest
