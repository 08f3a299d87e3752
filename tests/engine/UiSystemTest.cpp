/*
 * Exercises UI widgets, text, a 2D camera and pointer timing, mostly by feeding simulated input to
 * a canvas and reading the widgets back. The fixture lays out two overlapping buttons whose click
 * listeners append to a shared list, and tests add further widgets to the same canvas. Boxes are
 * given by centre and size, in coordinates where y grows upwards. Tests that point at a new widget
 * step a frame after building it. The camera test needs no canvas and runs without the fixture.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "PresentationFixture.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace enginetest {
namespace {

using engine::Button;
using engine::GameObject;

class UiSystemTest : public PresentationFixture {
 protected:
  void SetUp() override {
    canvas = MakeCanvas();
    // Two buttons overlapping at (200, 200); "top" is drawn later, so above "bottom".
    bottom = MakeBox("bottom", canvas, {200, 200}, {200, 100});
    // top covers x from 170 to 270 and bottom from 100 to 300, both with y from 150 to 250, so a
    // click at x = 120 meets bottom alone and one at x = 220 meets both.
    top = MakeBox("top", canvas, {220, 200}, {100, 100});
    for (auto* go : {bottom, top}) {
      go->AddComponent<Button>()->onClick.Add([this, go] { clicks.push_back(go->name()); });
    }
    Step();
  }

 public:  // read by the case table's arrange functions
  // These cannot be protected: a test body belongs to a class derived from the fixture, and C++
  // does not let it reach protected members through a plain UiSystemTest reference.
  GameObject* canvas = nullptr;
  GameObject* bottom = nullptr;
  GameObject* top = nullptr;
  std::vector<std::string> clicks;
};

TEST_F(UiSystemTest, ClickReachesTheTopmostTargetOnly) {
  struct Case {
    const char* name;
    std::function<void(UiSystemTest&)> arrange;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"top wins where both are", [](UiSystemTest&) {}, {"top"}},
      {"inactive top lets the click through",
       [](UiSystemTest& t) { t.top->SetActive(false); },
       {"bottom"}},
      {"non-interactable top takes the press but clicks nothing",
       [](UiSystemTest& t) { t.top->GetComponent<Button>()->interactable = false; },
       {}},
      {"a group that does not block lets it through",
       [](UiSystemTest& t) { t.top->AddComponent<engine::CanvasGroup>()->blocksRaycasts = false; },
       {"bottom"}},
      {"a non-interactable group disables its buttons",
       [](UiSystemTest& t) { t.canvas->AddComponent<engine::CanvasGroup>()->interactable = false; },
       {}},
  };
  Click(At(120, 200));  // only the bottom button is there
  Click(At(600, 600));  // nothing is there
  EXPECT_EQ(clicks, (std::vector<std::string>{"bottom"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clicks.clear();
    canvas->SetActive(true);
    // Undo what the previous case arranged, since the canvas and buttons are shared by the whole
    // table. The groups go too, and a frame runs before the next case is arranged.
    for (auto* go : {canvas, bottom, top}) {
      for (auto* g : go->GetComponents<engine::CanvasGroup>()) engine::Object::Destroy(g);
    }
    top->SetActive(true);
    top->GetComponent<Button>()->interactable = true;
    Step();
    c.arrange(*this);
    Click(At(220, 200));
    EXPECT_EQ(clicks, c.want);
  }
}

TEST_F(UiSystemTest, NoClickAfterADragOrWhenReleasedElsewhere) {
  Press(At(220, 200));
  Move(At(250, 200));  // beyond the drag threshold, still over the button
  Release(At(250, 200));
  Press(At(220, 200));
  Release(At(600, 600));
  // Covers both gestures above: the first moved 30 px before the release, the second was released
  // off the button. Below, 4 px stays under the threshold.
  EXPECT_TRUE(clicks.empty());
  Press(At(220, 200));
  Move(At(224, 200));  // a small wobble is still a click
  Release(At(224, 200));
  EXPECT_EQ(clicks, (std::vector<std::string>{"top"}));
}

TEST_F(UiSystemTest, TogglesAndSlidersRaiseValueChangedOncePerChange) {
  auto* tg = MakeBox("toggle", canvas, {600, 100}, {40, 40})->AddComponent<engine::Toggle>();
  auto* sl = MakeBox("slider", canvas, {600, 400}, {400, 20})->AddComponent<engine::Slider>();
  std::vector<bool> toggled;
  std::vector<float> slid;
  tg->onValueChanged.Add([&](bool v) { toggled.push_back(v); });
  sl->onValueChanged.Add([&](float v) { slid.push_back(v); });
  Step();

  Click(At(600, 100));
  Click(At(600, 100));
  // Neither of these two calls may add to the list: the first changes nothing, the second changes
  // the state silently. The two clicks alone account for true and false.
  tg->SetIsOn(false);  // already off
  tg->SetIsOnWithoutNotify(true);
  EXPECT_EQ(toggled, (std::vector<bool>{true, false}));
  EXPECT_TRUE(tg->isOn());

  Press(At(500, 400));  // a quarter along 400..800
  Move(At(500, 400));
  Move(At(700, 400));  // three quarters, by drag
  Move(At(700, 400));
  Release(At(700, 400));
  // The third and last event. The press gave (500 - 400) / 400 = 0.25 and the drag 0.75; the
  // repeated moves and the second SetValue leave the value as it was, so they raise nothing.
  sl->SetValue(5);  // clamped to 1
  sl->SetValue(1);
  ASSERT_EQ(slid.size(), 3u);
  EXPECT_FLOAT_EQ(slid[0], 0.25f);
  EXPECT_FLOAT_EQ(slid[1], 0.75f);
  EXPECT_FLOAT_EQ(slid[2], 1.0f);
}

TEST_F(UiSystemTest, InputFieldKeepsItsLimitAndEndsEditingOnce) {
  auto* go = MakeBox("field", canvas, {600, 600}, {300, 40});
  auto* field = go->AddComponent<engine::InputField>();
  auto* label = engine::GameObject::Create("Text", go->GetTransform());
  label->AddComponent<engine::RectTransform>()->Stretch();
  field->textComponent = label->AddComponent<engine::Text>();
  field->characterLimit = 5;
  std::vector<std::string> ended;
  field->onEndEdit.Add([&](const std::string& s) { ended.push_back(s); });
  Step();

  Input([](engine::InputState& in) { in.Text("ignored"); });
  EXPECT_EQ(field->text(), "") << "no typing before it has the focus";
  Click(At(600, 600));
  EXPECT_TRUE(field->isFocused());
  Input([](engine::InputState& in) { in.Text("h\xC3\xA9llo world"); });  // é is one character
  // The limit of 5 counts characters, not bytes: this text is 6 bytes long.
  EXPECT_EQ(field->text(), "h\xC3\xA9llo");
  EXPECT_EQ(label->GetComponent<engine::Text>()->text(), "h\xC3\xA9llo");
  Input([](engine::InputState& in) { in.KeyDown(engine::Key::Backspace); });
  Input([](engine::InputState& in) { in.KeyUp(engine::Key::Backspace); });
  EXPECT_EQ(field->text(), "h\xC3\xA9ll");
  Input([](engine::InputState& in) { in.KeyDown(engine::Key::Enter); });
  EXPECT_EQ(field->touchKeyboardStatus(), engine::InputField::KeyboardStatus::Done);
  EXPECT_FALSE(field->isFocused());
  Click(At(100, 650));  // elsewhere: already ended, nothing more
  EXPECT_EQ(ended, (std::vector<std::string>{"h\xC3\xA9ll"}));

  Click(At(600, 600));
  Click(At(100, 650));  // clicking elsewhere ends editing too
  EXPECT_EQ(ended.size(), 2u);
  // The order matters: cutting to 5 characters first would keep "line" plus the line break, and
  // dropping the break would then leave only "line".
  field->SetText("line\nbreak<color=red>");
  EXPECT_EQ(field->text(), "lineb") << "control characters dropped, then the limit";
}

TEST_F(UiSystemTest, TypingOverTheFrameLimitKeepsWholeCharacters) {
  auto* go = MakeBox("field", canvas, {600, 600}, {300, 40});
  auto* field = go->AddComponent<engine::InputField>();
  Step();
  field->ActivateInputField();
  // One single byte followed by 200 pairs makes 401 bytes. Characters therefore end at odd byte
  // counts, and a cut at an even count such as 256 would split one.
  std::string typed = "a";
  for (int i = 0; i < 200; ++i) typed += "\xC3\xA9";  // é, two bytes each
  Input([&](engine::InputState& in) { in.Text(typed); });
  // 255 bytes fit: the 'a' and 127 whole characters, not half of the 128th.
  EXPECT_EQ(field->text(), typed.substr(0, 255));
}

TEST_F(UiSystemTest, ScrollRectPositionsFollowDragsAndSetters) {
  auto* view = MakeBox("view", canvas, {1000, 300}, {200, 200});
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  auto* content = engine::GameObject::Create("content", view->GetTransform());
  auto* crt = content->AddComponent<engine::RectTransform>();
  // Anchor and pivot both sit at the top centre, so anchoredPosition.y is how far the content has
  // been pushed up: 0 shows its top, and 1000 - 200 = 800 its bottom.
  crt->anchorMin = crt->anchorMax = {0.5f, 1};
  crt->pivot = {0.5f, 1};
  crt->sizeDelta = {200, 1000};
  auto* row = MakeBox("row", content, {100, 950}, {200, 100});
  int rowClicks = 0;
  row->AddComponent<Button>()->onClick.Add([&] { ++rowClicks; });
  scroll->content = crt;
  Step();

  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
  EXPECT_FLOAT_EQ(scroll->ScrollRange().y, 800);
  // The normalized position runs the other way from the offset: 1 is the top and 0 the bottom, so
  // the offset is (1 - position) * 800.
  scroll->SetVerticalNormalizedPosition(0);
  EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 800);
  scroll->SetVerticalNormalizedPosition(0.5f);
  EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 400);

  // Dragging up by 100 px over a row scrolls the content; the row is not clicked.
  scroll->SetVerticalNormalizedPosition(1);
  Step();
  Press(At(1000, 300));
  Move(At(1000, 350));
  Move(At(1000, 400));
  Release(At(1000, 400));
  // The whole distance from the press counts, 400 - 300 = 100; the part spent reaching the drag
  // threshold is not lost.
  EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 100);
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1 - 100.0f / 800);
  // Dragging far past the end stops at the bottom.
  Press(At(1000, 250));
  // The pointer travels 1750 px while only 700 px of range remain, so the offset stops at 800.
  Move(At(1000, 2000));
  Release(At(1000, 2000));
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 0);
  EXPECT_EQ(rowClicks, 0);
  // The wheel over a row scrolls the view that holds it: two notches up, 80 px.
  Input([&](engine::InputState& in) {
    in.PointerMove(At(1000, 300));
    in.Wheel(2);
  });
  EXPECT_FLOAT_EQ(crt->anchoredPosition.y, 800 - 80);
}

TEST_F(UiSystemTest, JoystickFollowsThePointerAndKeysAndRecentres) {
  auto* go = MakeBox("stick", canvas, {200, 500}, {200, 200});
  auto* stick = go->AddComponent<engine::Joystick>();
  stick->handleRange = 80;
  Step();
  Press(At(240, 500));
  // The pointer is 40 px right of the stick's centre, and 40 / 80 of the handle range is 0.5.
  EXPECT_FLOAT_EQ(stick->Horizontal(), 0.5f);
  Move(At(200, 900));  // far above: clamped to the rim
  EXPECT_NEAR(stick->Vertical(), 1, 1e-5f);
  EXPECT_NEAR(stick->Horizontal(), 0, 1e-5f);
  Release(At(200, 900));
  EXPECT_EQ(stick->Direction(), (engine::Vector2{0, 0}));

  // Both keys stay down to the end of the test, so the direction can drop to zero and come back
  // without a new key press. Together they give a vector of length 1, hence 0.7071 on each axis.
  present.input().KeyDown(engine::Key::W);
  present.input().KeyDown(engine::Key::Right);
  Step();
  EXPECT_NEAR(stick->Horizontal(), 0.7071f, 1e-3f);
  EXPECT_NEAR(stick->Vertical(), 0.7071f, 1e-3f);
  auto* field = MakeBox("chat", canvas, {900, 100}, {200, 40})->AddComponent<engine::InputField>();
  field->ActivateInputField();  // typing "w" into the chat is not walking
  Step();
  EXPECT_EQ(stick->Direction(), (engine::Vector2{0, 0}));
  field->DeactivateInputField();
  Step();
  EXPECT_NEAR(stick->Vertical(), 0.7071f, 1e-3f);
  // Checked without stepping a frame and with the keys still held: disabling clears the direction
  // at once.
  stick->SetEnabled(false);
  EXPECT_EQ(stick->Direction(), (engine::Vector2{0, 0}));
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

TEST_F(UiSystemTest, LabelsMeasureTheirTextAndShowMarkupLiterallyWhenAsked) {
  auto* go = MakeBox("label", canvas, {600, 300}, {120, 100});
  auto* text = go->AddComponent<engine::Text>();
  if (!text->font()) GTEST_SKIP() << "no system font";
  text->SetText("<color=#FF0000>Red</color>");
  const float rich = text->preferredWidth();
  // Shown literally, the string is 26 characters instead of the 3 in "Red", so more than double
  // the width is a safe bound for proportional fonts too.
  text->supportRichText = false;  // the tags are now shown as letters
  EXPECT_GT(text->preferredWidth(), rich * 2);
  text->supportRichText = true;
  text->SetText("<color=#FF0000>Red</color> is suspicious and was seen venting in the reactor");
  Step();
  // A width far beyond the text's own keeps it on one line, which gives the height to compare the
  // wrapped text with.
  const float oneLine = text->preferredHeight(10000);
  EXPECT_GT(text->preferredHeight(120), oneLine * 2) << "wrapped to the 120 px rectangle";
}

TEST(FollowCameraTest, CameraSmoothlyReachesItsTargetAndMapsBothWays) {
  engine::Camera2D cam;
  cam.SetViewport(1280, 720);
  cam.SetZoom(50);
  cam.SetCentre({1, 2});
  const engine::PointF s = cam.WorldToScreen({3, 1});
  // At 50 px per unit, two units right of the centre is 100 px, and one unit below it is 50 px
  // further down the screen.
  EXPECT_FLOAT_EQ(s.x, 640 + 100);
  EXPECT_FLOAT_EQ(s.y, 360 + 50) << "world y up is screen y down";
  const engine::PointF w = cam.ScreenToWorld(s);
  EXPECT_FLOAT_EQ(w.x, 3);
  EXPECT_FLOAT_EQ(w.y, 1);

  cam.SetFollowTarget({11, 2});
  cam.SetSmoothTime(0.1f);
  cam.Follow(0.1f);
  // The remaining distance shrinks by exp(-dt / smoothTime). One step as long as the smooth time
  // covers about 63% of the 10 units, to x = 7.32.
  EXPECT_NEAR(cam.Centre().x, 1 + 10 * (1 - std::exp(-1.0f)), 1e-4f);
  // Two more seconds are 20 smooth times, which leaves a remainder far below the tolerance.
  for (int i = 0; i < 120; ++i) cam.Follow(1.0f / 60);
  EXPECT_NEAR(cam.Centre().x, 11, 1e-3f);
  // A smooth time of zero means jumping to the target in a single call, with no division by it
  // showing up in the result.
  cam.SetSmoothTime(0);
  cam.SetFollowTarget({-5, -5});
  cam.Follow(0.016f);
  EXPECT_FLOAT_EQ(cam.Centre().x, -5);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

TEST_F(UiSystemTest, WidgetsCopiedFromATemplateDriveTheirOwnParts) {
  auto* tmpl = engine::GameObject::CreateTemplate("SliderTemplate");
  tmpl->AddComponent<engine::RectTransform>()->Place({0, 0}, {0, 0}, {200, 20});
  tmpl->AddComponent<engine::Image>();
  auto* fill = engine::GameObject::Create("Fill", tmpl->GetTransform());
  auto* fillRect = fill->AddComponent<engine::RectTransform>();
  auto* slider = tmpl->AddComponent<engine::Slider>();
  slider->fillRect = fillRect;
  auto* copy = engine::GameObject::Instantiate(*tmpl, canvas->GetTransform());
  auto* copied = copy->GetComponent<engine::Slider>();
  ASSERT_NE(copied->fillRect.Get(), nullptr);
  EXPECT_NE(copied->fillRect.Get(), fillRect);
  // Instantiate must redirect references that point inside the template to the matching object in
  // the copy; otherwise moving one slider would move the fill of another.
  EXPECT_EQ(copied->fillRect.Get(), copy->Find("Fill")->GetComponent<engine::RectTransform>());
  copied->SetValue(0.3f);
  // The slider shows its value by setting the fill's right anchor. The template's fill keeps 0.5,
  // which nothing in this test assigns.
  EXPECT_FLOAT_EQ(copied->fillRect->anchorMax.x, 0.3f);
  EXPECT_FLOAT_EQ(fillRect->anchorMax.x, 0.5f) << "the template is untouched";
}

// Handlers learn when a press or release happened from its timestamp, not from the frame that
// routes it: what minigames judge by time must not depend on the frame rate.
TEST_F(UiSystemTest, PressAndReleaseCarryTheTimeTheyHappened) {
  struct Times final : engine::Component, engine::PointerHandler {
    void OnPointerDown(const engine::PointerEvent& e) override { down = e.time; }
    void OnPointerUp(const engine::PointerEvent& e) override { up = e.time; }
    // Negative start values cannot be mistaken for a real event time if a handler is never called.
    double down = -1, up = -1;
  };
  auto* times = MakeBox("timed", canvas, {600, 400}, {100, 100})->AddComponent<Times>();
  Step();
  struct Case {
    const char* name;
    // The ages are given in unscaled seconds, the expected offsets in scaled ones: at a time scale
    // of 0.5, an age of 0.010 becomes 0.005.
    float timeScale, pressAge, releaseAge;
    double wantDownBack, wantUpBack;  // seconds before the frame's time
  };
  const double frame = kFrame;
  const Case cases[] = {
      {"at the frame", 1, 0, 0, 0, 0},
      {"within the frame", 1, 0.010f, 0.004f, 0.010, 0.004},
      {"never before the previous frame", 1, 0.5f, 0.2f, frame, frame},
      {"on the scaled clock", 0.5f, 0.010f, 0.002f, 0.005, 0.001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Time::SetTimeScale(c.timeScale);
    Step();
    const double now = engine::Time::frameTime();
    const double delta = engine::Time::deltaTime();
    Input([&](engine::InputState& in) {
      in.PointerDown(At(600, 400), c.pressAge);
      in.PointerUp(At(600, 400), c.releaseAge);
    });
    // The offset is capped at the frame's delta, so an age of 0.5 s is reported as the time of the
    // previous frame.
    EXPECT_NEAR(times->down, now - std::min(c.wantDownBack, delta), 1e-6);
    EXPECT_NEAR(times->up, now - std::min(c.wantUpBack, delta), 1e-6);
  }
  // Time is reached through static calls rather than the fixture, so the last case's scale of 0.5
  // is put back before the test ends.
  engine::Time::SetTimeScale(1);
}

}  // namespace
}  // namespace enginetest
