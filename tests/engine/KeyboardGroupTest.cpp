// Keyboard groups drawn off screen: the focus moves by the arrows to the nearest widget in
// that direction, Enter presses it, Escape runs the group's back, the topmost group has the
// keys, and the focus mark is drawn around the focused widget while the keyboard is in use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/GameObject.h"
#include "engine/MainLoop.h"
#include "engine/gfx/Presentation.h"
#include "engine/gfx/SoftRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/NavGroup.h"
#include "engine/ui/RectTransform.h"

namespace enginetest {
namespace {

using engine::Key;

class KeyboardGroupTest : public ::testing::Test {
 protected:
  static engine::Presentation::Options Offscreen() {
    engine::Presentation::Options o;
    o.mode = engine::Presentation::Mode::Offscreen;
    o.width = 400;
    o.height = 300;
    return o;
  }
  KeyboardGroupTest() { present.Attach(loop); }

  engine::GameObject* Canvas(const char* name, int order) {
    auto* go = engine::GameObject::Create(name);
    go->AddComponent<engine::RectTransform>();
    go->AddComponent<engine::Canvas>()->sortingOrder = order;
    return go;
  }
  // A dark button centred at (x, y) pixels from the lower left that notes its clicks.
  engine::Button* Button(const char* name, engine::GameObject* parent, float x, float y) {
    auto* go = engine::GameObject::Create(name, parent->GetTransform());
    go->AddComponent<engine::RectTransform>()->Place({0, 0}, {x, y}, {60, 40});
    go->AddComponent<engine::Image>()->color = {0.1f, 0.1f, 0.1f, 1};
    auto* b = go->AddComponent<engine::Button>();
    b->onClick.Add([this, name] { clicks.emplace_back(name); });
    return b;
  }
  void Strike(Key k) {
    auto& in = present.input();
    in.BeginFrame();
    in.KeyDown(k);
    in.KeyUp(k);
    present.PollInput(false);
  }
  // A frame with no input: lays out what changed since the last one.
  void Idle() {
    present.input().BeginFrame();
    present.PollInput(false);
  }
  std::string Focused() {
    const engine::Selectable* s = present.ui().NavFocused();
    return s != nullptr ? s->gameObject()->name() : "";
  }
  engine::Rgba8 Pixel(int x, int y) {
    present.RenderFrame();
    return static_cast<engine::SoftRenderer&>(present.renderer()).At(x, y);
  }

  std::vector<std::string> clicks;
  engine::Presentation present{Offscreen()};  // outlives the loop
  engine::ManualClock clock;
  engine::MainLoop loop{clock};
};

TEST_F(KeyboardGroupTest, ArrowsMoveEnterPressesAndTheMarkIsDrawn) {
  // A 2 x 2 grid: A B on top, C D below.
  auto* menu = Canvas("Menu", 0);
  menu->AddComponent<engine::NavGroup>();
  Button("A", menu, 100, 200);
  Button("B", menu, 300, 200);
  Button("C", menu, 100, 100);
  Button("D", menu, 300, 100);
  Idle();
  EXPECT_EQ(Focused(), "");

  struct Step {
    Key key;
    const char* focused;
  };
  const Step walk[] = {{Key::Down, "A"},  // the first key shows the first widget
                       {Key::Right, "B"}, {Key::Down, "D"}, {Key::Down, "D"},  // nothing below
                       {Key::Left, "C"},  {Key::Up, "A"},   {Key::Tab, "B"},  {Key::Tab, "C"}};
  for (const Step& s : walk) {
    Strike(s.key);
    EXPECT_EQ(Focused(), s.focused);
  }
  Strike(Key::Enter);
  Strike(Key::Space);
  EXPECT_EQ(clicks, (std::vector<std::string>{"C", "C"}));

  // The mark: a bright frame 4 pixels outside C (centre 100, 200 from the top; 60 x 40).
  const engine::Rgba8 frame = Pixel(100, 200 - 20 - 4);
  EXPECT_GT(frame.r, 200);
  EXPECT_GT(frame.g, 150);
  EXPECT_LT(frame.b, 120);
  // A press of the pointer hides it.
  auto& in = present.input();
  in.BeginFrame();
  in.PointerDown({5, 5});
  present.PollInput(false);
  EXPECT_FALSE(present.ui().NavMarkShown());
  EXPECT_LT(Pixel(100, 200 - 20 - 4).r, 100);
}

TEST_F(KeyboardGroupTest, TheTopmostGroupHasTheKeysAndEscapeRunsItsBack) {
  auto* menu = Canvas("Menu", 0);
  menu->AddComponent<engine::NavGroup>();
  Button("Play", menu, 100, 150);
  Idle();
  Strike(Key::Down);
  EXPECT_EQ(Focused(), "Play");
  Strike(Key::Escape);  // the menu has no back: Escape is left to the game
  EXPECT_TRUE(clicks.empty());

  auto* dialog = Canvas("Dialog", 10);
  int backs = 0;
  dialog->AddComponent<engine::NavGroup>()->onBack.Add([&] { ++backs; });
  Button("Yes", dialog, 250, 150);
  Idle();
  EXPECT_EQ(Focused(), "Yes") << "the dialog takes the focus while the keyboard is in use";
  Strike(Key::Enter);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Yes"}));
  Strike(Key::Escape);
  EXPECT_EQ(backs, 1);

  dialog->SetActive(false);
  Idle();
  EXPECT_EQ(Focused(), "Play") << "back where it was";
}

}  // namespace
}  // namespace enginetest
