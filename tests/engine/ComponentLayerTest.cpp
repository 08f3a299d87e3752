// The presentation components on a running loop: physics triggers between named objects,
// tweens on objects, animator events, positional audio and the vision light.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "PresentationFixture.h"
#include "engine/Time.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Tweens.h"
#include "engine/audio/AudioSource.h"
#include "engine/light/Light2D.h"
#include "engine/light/ShadowCaster2D.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "util/Ease.h"

namespace enginetest {
namespace {

using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

// Notes "<self> enter/exit <other>" for its object's colliders.
class TriggerLog : public engine::Component, public engine::TriggerHandler {
 public:
  explicit TriggerLog(std::vector<std::string>* log) : log_(log) {}
  void OnTriggerEnter2D(engine::Collider2D* other) override {
    log_->push_back(name() + " enter " + other->name());
  }
  void OnTriggerExit2D(engine::Collider2D* other) override {
    log_->push_back(name() + " exit " + other->name());
  }

 private:
  // Not owned. The objects of a test share one list, so it also shows in which order the two sides
  // of a contact are told.
  std::vector<std::string>* log_;
};

// Builds the small physics worlds of these tests. Step runs whole frames, while Simulate runs
// physics steps alone, so a contact can be tied to an exact number of steps. The objects write to
// the fixture's log, which tests clear between stages.
class ComponentLayerTest : public PresentationFixture {
 protected:
  // A solid circle that moves. Its radius of 0.25 decides where it stops at a wall and when it
  // first touches an area.
  GameObject* Body(const char* name, Vector3 at) {
    auto* go = GameObject::Create(name);
    go->GetTransform()->SetPosition(at);
    go->AddComponent<engine::Rigidbody2D>();
    go->AddComponent<engine::CircleCollider2D>()->SetRadius(0.25f);
    go->AddComponent<TriggerLog>(&log);
    return go;
  }
  // A trigger without a rigid body of its own: it reports overlaps but blocks nothing.
  GameObject* Area(const char* name, Vector3 at) {
    auto* go = GameObject::Create(name);
    go->GetTransform()->SetPosition(at);
    auto* box = go->AddComponent<engine::BoxCollider2D>();
    box->SetTrigger(true);
    box->SetSize({0.5f, 0.5f});
    go->AddComponent<TriggerLog>(&log);
    return go;
  }
  // The wall is 0.2 wide, so its near face lies 0.1 before the given x.
  GameObject* Wall(Vector3 at) {
    auto* go = GameObject::Create("Wall");
    go->GetTransform()->SetPosition(at);
    go->AddComponent<engine::BoxCollider2D>()->SetSize({0.2f, 4});
    return go;
  }
  void Simulate(int steps) {
    for (int i = 0; i < steps; ++i) engine::Physics2D::Simulate(engine::Time::kFixedDeltaTime);
  }
  std::vector<std::string> log;
};

TEST_F(ComponentLayerTest, TriggersTellBothObjectsByNameAndGhostsPassWalls) {
  auto* player = Body("Player1", {0, 0, 0});
  Area("Tasks_3", {1.5f, 0, 0});
  Wall({3, 0, 0});
  // A whole frame lets the new objects start before physics is driven by hand.
  Step();
  player->GetComponent<engine::Rigidbody2D>()->SetVelocity({2, 0});
  Simulate(120);
  // One enter and one exit for the whole crossing, not one for each step of overlap, and the area
  // is told before the body.
  EXPECT_EQ(log, (std::vector<std::string>{"Tasks_3 enter Player1", "Player1 enter Tasks_3",
                                           "Tasks_3 exit Player1", "Player1 exit Tasks_3"}));
  // The wall's face is at 2.9 and the circle's radius 0.25, so its centre comes to rest near 2.65.
  EXPECT_LT(player->GetTransform()->position().x, 2.7f) << "the wall stops the living";

  const int ghosts = engine::Physics2D::NameToLayer("Ghosts");
  // Objects start on layer 0, the walls among them, so ignoring this one pair is enough to let a
  // ghost through.
  engine::Physics2D::IgnoreLayerCollision(ghosts, 0);
  auto* ghost = Body("Player2", {0, 2, 0});
  Wall({3, 2, 0});
  Step();
  // The layer is set after the body has already been through a frame, so the change has to reach
  // an existing body.
  ghost->SetLayer(ghosts);
  ghost->GetComponent<engine::Rigidbody2D>()->SetVelocity({2, 0});
  Simulate(120);
  // At 2 units a second, 120 steps are two seconds of travel, which brings an unhindered ghost
  // from 0 to 4.
  EXPECT_NEAR(ghost->GetTransform()->position().x, 4, 0.05f) << "a ghost walks through";

  // Moving an object by code moves its body; disabling a collider ends its contacts.
  log.clear();
  // Without this the player would keep its old speed after being put back into the area.
  player->GetComponent<engine::Rigidbody2D>()->SetVelocity({0, 0});
  player->GetTransform()->SetPosition({1.5f, 0, 0});
  Simulate(1);
  // The player still stands inside the area, so the exit can only come from the collider being
  // switched off.
  player->GetComponent<engine::CircleCollider2D>()->SetEnabled(false);
  Simulate(1);
  EXPECT_EQ(log, (std::vector<std::string>{"Tasks_3 enter Player1", "Player1 enter Tasks_3",
                                           "Tasks_3 exit Player1", "Player1 exit Tasks_3"}));
}

// A collider on its own static body is brought over to the physics only when something may
// have changed it; each kind of change must still reach the physics by the next step.
TEST_F(ComponentLayerTest, StaticCollidersFollowEveryChangeToThemOrAboveThem) {
  struct Case {
    const char* change;
    void (*apply)(GameObject& area, GameObject& holder, GameObject& body);
  };
  // The area starts 2 units right of a resting body, under a holder 1 unit right of it; each
  // change brings the two together.
  const Case cases[] = {
      {"the area moves",
       [](GameObject& a, GameObject&, GameObject&) {
         a.GetTransform()->SetPosition({0, 0, 0});
       }},
      {"its holder moves",
       [](GameObject&, GameObject& h, GameObject&) {
         // The area sits 1 unit right of its holder, so with the holder at -1 it lands at -1 + 1 =
         // 0. In the next case the holder stays at 1 and a half turn swings the area to 1 - 1 = 0.
         h.GetTransform()->SetLocalPosition({-1, 0, 0});
       }},
      {"its holder turns",
       [](GameObject&, GameObject& h, GameObject&) { h.GetTransform()->SetLocalRotation(180); }},
      {"its holder mirrors",
       [](GameObject&, GameObject& h, GameObject&) {
         // Mirroring turns the area's local x from 1 to -1, so it lands at 1 - 1 = 0.
         h.GetTransform()->SetLocalScale({-1, 1, 1});
       }},
      {"it grows",
       [](GameObject& a, GameObject&, GameObject&) {
         // The centre stays at 2, but half of 4.5 brings the left edge to -0.25, well into the
         // body's circle.
         a.GetComponent<engine::BoxCollider2D>()->SetSize({4.5f, 1});
       }},
      {"its offset moves it",
       [](GameObject& a, GameObject&, GameObject&) {
         a.GetComponent<engine::BoxCollider2D>()->SetOffset({-2, 0});
       }},
      {"it goes under the body keeping its local place",
       [](GameObject& a, GameObject&, GameObject& b) {
         // Passing false keeps the local position instead of the place in the world; setting it to
         // zero then puts the area right on the body.
         a.GetTransform()->SetParent(b.GetTransform(), false);
         a.GetTransform()->SetLocalPosition({0, 0, 0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    log.clear();
    auto* body = Body("Body", {0, 0, 0});
    auto* holder = GameObject::Create("Holder");
    holder->GetTransform()->SetPosition({1, 0, 0});
    auto* area = Area("Area", {2, 0, 0});
    // By default the area keeps its place in the world, so it stays at 2 and its local x becomes
    // 1.
    area->GetTransform()->SetParent(holder->GetTransform());
    Step();
    // By now the area has reached the physics in its first place, so a later contact proves that
    // the change itself was noticed.
    Simulate(3);
    EXPECT_TRUE(log.empty()) << "apart at first";
    c.apply(*area, *holder, *body);
    Simulate(1);
    // The body logs its own side of the contact too, so the list is searched rather than compared
    // whole.
    EXPECT_THAT(log, testing::Contains("Area enter Body"));
    engine::Object::Destroy(body);
    engine::Object::Destroy(holder);
    // Destruction waits for the end of a frame. Without this step the old pair would still be
    // there in the next case. The area goes along with whichever object is its parent.
    Step();
  }

  // A layer the body ignores ends the contact.
  log.clear();
  Body("Body", {0, 0, 0});
  auto* area = Area("Area", {0, 0, 0});
  Step();
  Simulate(1);
  EXPECT_THAT(log, testing::Contains("Area enter Body"));
  const int apart = engine::Physics2D::NameToLayer("Apart");
  engine::Physics2D::IgnoreLayerCollision(apart, 0);
  log.clear();
  // Neither object moves: the contact must end through the layer alone.
  area->SetLayer(apart);
  Simulate(1);
  EXPECT_THAT(log, testing::Contains("Area exit Body"));
}

TEST_F(ComponentLayerTest, TweensReachTheirEndThroughTheCurveAndDieWithTheirObject) {
  auto* go = GameObject::Create("Banner");
  bool done = false;
  engine::Tweens::Play(
      go, engine::TweenSteps::Move(go->GetTransform(), {10, 0, 0}, 1, Utils::EaseType::QuadIn),
      [&] { done = true; });
  // QuadIn squares the progress, so halfway in time is 10 * 0.25 = 2.5. The tolerance of 0.5
  // leaves room for a frame more or less.
  Step(30);  // half a second
  EXPECT_NEAR(go->GetTransform()->position().x, Utils::Ease::QuadIn(0, 10, 0.5f), 0.5f);
  EXPECT_LT(go->GetTransform()->position().x, 5) << "QuadIn lags a straight line";
  // 70 frames in all run past the one second, and the position must then be exactly the target
  // rather than the last value on the curve.
  Step(40);
  EXPECT_FLOAT_EQ(go->GetTransform()->position().x, 10);
  EXPECT_TRUE(done);

  // A sequence on an object that is destroyed halfway: it stops, its callback never runs.
  auto* panel = GameObject::Create("Panel");
  auto* image = panel->AddComponent<engine::Image>();
  bool finished = false;
  // The parts run one after another: 0.5 s of fading, 0.5 s of waiting and 0.5 s of scaling, 1.5 s
  // in total.
  const auto h = engine::TweenSequence()
                     .Append(engine::TweenSteps::Fade(image, 0, 0.5f))
                     .AppendInterval(0.5f)
                     .Append(engine::TweenSteps::ScaleAxis(panel->GetTransform(), 0, 2, 0.5f))
                     .OnComplete([&] { finished = true; })
                     .Play(panel);
  // 45 frames are 0.75 s, inside the waiting part: the fade is complete but the sequence is still
  // active.
  Step(45);
  EXPECT_FLOAT_EQ(image->color.a, 0);
  EXPECT_TRUE(engine::Tweens::IsActive(h));
  engine::Object::Destroy(panel);
  // Enough time for the sequence to have reached its end at 1.5 s, had the panel lived.
  Step(60);
  EXPECT_FALSE(engine::Tweens::IsActive(h));
  EXPECT_FALSE(finished);
}

TEST_F(ComponentLayerTest, AnimatorCallsNamedOperationsWhenTheirEventIsReached) {
  auto controller = std::make_shared<engine::AnimatorController>();
  engine::AnimatorState blink;
  blink.name = "Blink";
  blink.length = 1;
  blink.motion = engine::Motion::Fade;
  blink.events = {{0.5f, "OnAnimationFinished"}};
  controller->states = {blink};
  auto* go = GameObject::Create("Screen");
  auto* image = go->AddComponent<engine::Image>();
  auto* animator = go->AddComponent<engine::Animator>();
  animator->SetController(controller);
  std::vector<std::int64_t> firedAt;
  // The controller only holds the event's name; binding ties that name to code on this one
  // animator.
  animator->BindEvent("OnAnimationFinished",
                      [&] { firedAt.push_back(engine::Time::frameCount()); });
  Step();
  const std::int64_t start = engine::Time::frameCount();
  animator->Play("Blink");
  Step(60);
  ASSERT_EQ(firedAt.size(), 1u);
  // The event lies at 0.5 s, which is 30 frames at 60 a second. One frame of slack covers where in
  // the frame playing began.
  EXPECT_NEAR(static_cast<double>(firedAt[0] - start), 30, 1);
  EXPECT_FLOAT_EQ(animator->CurrentStateLength(), 1);
  // The animator fades the image's pose, which is separate from the colour that a Fade tween
  // changes.
  EXPECT_LT(image->pose.alpha, 0.05f) << "the fade shows on the image";
}

TEST_F(ComponentLayerTest, PositionalSourceFadesWithDistanceToTheListener) {
  auto* go = GameObject::Create("Player3");
  auto* src = go->AddComponent<engine::AudioSource>();
  src->clip = engine::AudioClip::Silence("step", 0.5f);
  src->spatialBlend = 1;
  src->rolloffMode = engine::RolloffMode::Linear;
  src->maxDistance = 5;
  src->Play();
  Step();
  EXPECT_TRUE(src->isPlaying());
  go->GetTransform()->SetPosition({6, 0, 0});
  Step();
  EXPECT_TRUE(src->isPlaying()) << "out of range is silent, not stopped";
  // Time ran on while the source was out of range: 42 frames are 0.7 s, longer than the clip.
  Step(40);
  EXPECT_FALSE(src->isPlaying()) << "a 0.5 s clip ends on the silent device too";
}

TEST_F(ComponentLayerTest, VisionLightIsCutByEnabledShadowCastersOnly) {
  auto* light = GameObject::Create("Light");
  light->AddComponent<engine::Light2D>()->size = 10;
  auto* wall = GameObject::Create("Wall");
  wall->GetTransform()->SetPosition({2, 0, 0});
  auto* caster = wall->AddComponent<engine::ShadowCaster2D>();
  caster->size = {0.2f, 2};
  Step();
  const auto& poly = present.VisionPolygon();
  // The wall covers y from -1 to 1 at x 2, so it stands between the light at the origin and the
  // point straight behind it. The opposite side has no wall.
  EXPECT_FALSE(engine::VisibilityPolygon::Contains({0, 0}, poly, {4, 0}));
  EXPECT_TRUE(engine::VisibilityPolygon::Contains({0, 0}, poly, {-4, 0}));
  caster->castsShadows = false;  // a ghost sees through walls
  Step();
  // The polygon is asked for again after the frame, since it has to follow the changed caster.
  EXPECT_TRUE(engine::VisibilityPolygon::Contains({0, 0}, present.VisionPolygon(), {4, 0}));
}

TEST_F(ComponentLayerTest, WhatTheVisionSeesFollowsTheCastersAsTheyTurnAndMove) {
  auto* light = GameObject::Create("Light");
  light->AddComponent<engine::Light2D>()->size = 10;
  auto* wall = GameObject::Create("Wall");
  wall->GetTransform()->SetPosition({2, 0, 0});
  wall->AddComponent<engine::ShadowCaster2D>()->size = {0.2f, 2};
  Step();
  // The sight line to this point crosses x 2 at y 0.75, inside the upright wall's reach of 1.
  // Turned flat, the wall spans x 1 to 3 but is only 0.1 high on each side, and the line is
  // already at 0.375 when x is 1.
  const engine::PointF behind{4, 1.5f};  // behind the upright wall, beside it once turned
  const engine::PointF open{-4, 0};
  const engine::PointF far{0, 20};  // beyond the reach
  struct Case {
    const char* what;
    float degrees;
    Vector3 at;
    bool seesBehind;
  };
  const Case cases[] = {
      {"upright", 0, {2, 0, 0}, false},       {"turned flat", 90, {2, 0, 0}, true},
      {"upright again", 0, {2, 0, 0}, false}, {"moved away", 0, {2, 6, 0}, true},
      {"back", 0, {2, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wall->GetTransform()->SetLocalRotation(c.degrees);
    wall->GetTransform()->SetPosition(c.at);
    // No frame is run after the wall moves, so the answer has to come from its present transform
    // and not from the last drawn light.
    EXPECT_EQ(present.SeenByVision(behind), c.seesBehind);
    // The far point is out of reach in each case, so the result rests on the first point alone.
    // The second list puts the open point last, so the search must go on past a hidden one.
    const engine::PointF hiddenAndFar[] = {behind, far};
    EXPECT_EQ(present.SeenByVisionAny(hiddenAndFar), c.seesBehind);
    const engine::PointF hiddenThenOpen[] = {behind, open};
    EXPECT_TRUE(present.SeenByVisionAny(hiddenThenOpen));
  }
  EXPECT_FALSE(present.SeenByVisionAny({})) << "no point, nothing seen";

  // Reaching in from beyond the reach: a long wall whose middle is far off, and a small one
  // scaled up by its parent, each cut the sight line and the drawn light alike.
  wall->GetTransform()->SetPosition({2, 30, 0});
  auto* longWall = GameObject::Create("LongWall");
  longWall->GetTransform()->SetPosition({13, 1, 0});
  // The wall runs from x 1 to 25 at y 1, and the sight line meets it near x 2.7, although its
  // centre is 13 units out.
  longWall->AddComponent<engine::ShadowCaster2D>()->size = {24, 0.2f};
  Step();
  EXPECT_FALSE(present.SeenByVision(behind)) << "the long wall";
  EXPECT_FALSE(engine::VisibilityPolygon::Contains({0, 0}, present.VisionPolygon(), behind));
  longWall->SetActive(false);
  auto* big = GameObject::Create("Big");
  big->GetTransform()->SetLocalScale({4, 4, 1});
  auto* small = GameObject::Create("Small", big->GetTransform());
  small->GetTransform()->SetLocalPosition({3.25f, 0.25f, 0});  // the long wall's place, x4
  // Scaled by 4, this is 24 by 0.2 at (13, 1). Its own size and local position alone would put it
  // elsewhere.
  small->AddComponent<engine::ShadowCaster2D>()->size = {6, 0.05f};
  Step();
  EXPECT_FALSE(present.SeenByVision(behind)) << "the scaled wall";
  EXPECT_FALSE(engine::VisibilityPolygon::Contains({0, 0}, present.VisionPolygon(), behind));
  big->SetActive(false);
  Step();
  // With both walls switched off the same point is seen again, so they were what hid it.
  EXPECT_TRUE(present.SeenByVision(behind));
  EXPECT_TRUE(engine::VisibilityPolygon::Contains({0, 0}, present.VisionPolygon(), behind));
}

}  // namespace
}  // namespace enginetest
