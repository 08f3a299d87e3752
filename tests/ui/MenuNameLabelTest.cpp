/*
 * Loads the main menu, announces a user whose name contains colour markup, and compares the name
 * label's width with a reference text that has rich text off.
 */
#include <string>

#include "UiFixture.h"
#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "match/EventNames.h"
#include "ui/MainMenuScene.h"

namespace uitest {
namespace {

// The main menu shows the account's name as the account holds it: markup in it is text.
class MenuNameLabelTest : public UiFixture {
 protected:
  void SetUp() override {
    loop->scenes().Register("MainMenu", [](engine::Scene& s) { ui::MainMenuScene::Build(s); });
    loop->scenes().LoadScene("MainMenu");
    Step();
  }
};

TEST_F(MenuNameLabelTest, NameWithMarkupIsShownAsTyped) {
  const std::string name = "<color=red>Ann</color>";
  net::UserManager::i()->CurrentUser = net::User{"u1", name, ""};
  Game::EventManager::i()->Dispatch(Game::EventNames::UserReady);
  RunFor(5);
  auto* go = engine::GameObject::FindInScenes("Canvas/NameView/name");
  ASSERT_NE(go, nullptr);
  engine::Text* label = go->GetComponent<engine::Text>();
  // Equal strings do not settle it: a label can hold the tags and still read them as markup, hence
  // the width check below.
  ASSERT_EQ(label->text(), name);
  engine::Text plain;
  // Width depends on font size, so the reference must share the label's.
  plain.SetFontSize(label->fontSize());
  plain.supportRichText = false;
  plain.SetText(name);
  EXPECT_EQ(label->preferredWidth(), plain.preferredWidth())
      << "the markup is shown as characters, not read as a colour";
}

}  // namespace
}  // namespace uitest
