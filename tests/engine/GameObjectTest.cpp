// Templates copied by Instantiate, handles to destroyed objects, objects kept across scenes.
#include <gmock/gmock.h>

#include "EngineFixture.h"

namespace enginetest {
namespace {

using ::testing::ElementsAre;
using GameObjectTest = EngineFixture;

// A component with plain settings and a handle into its own template subtree.
struct Body : engine::Component {
  int colorIndex = 0;
  engine::Handle<engine::GameObject> sprite;
  // A template never wakes, so its count is copied as 0 and a copy that woke once reads 1.
  int awakes = 0;
  void Awake() override { ++awakes; }
  // A copied handle still names the template's child. Remap swaps it for the child made for this
  // copy, and without this override every copy would point back into the template.
  void OnCloned(const engine::CloneMap& map) override { sprite = map.Remap(sprite); }
};

// Builds a template with two children and a component that refers to one of them, copies it once
// through the object and once through the component, and checks that each copy has its own state
// and inner references.
TEST_F(GameObjectTest, InstantiateMakesAnIndependentDeepCopyThatWakesOnce) {
  engine::GameObject* tmpl = engine::GameObject::CreateTemplate("DeadBody");
  auto* spriteGo = engine::GameObject::Create("sprite", tmpl->GetTransform());
  // Switched off on purpose: the copy has to carry over a child's own active flag as well as its
  // name and place.
  engine::GameObject::Create("shadow", tmpl->GetTransform())->SetActive(false);
  // This local offset has to survive the copy: with the copy placed at (3, 4, 0), the sprite ends
  // up at (3, 5, 0).
  spriteGo->GetTransform()->SetLocalPosition({0, 1, 0});
  auto* body = tmpl->AddComponent<Body>();
  body->colorIndex = 7;
  body->sprite = spriteGo;

  // A template is outside play: no callbacks, no lookups.
  EXPECT_EQ(body->awakes, 0);
  EXPECT_FALSE(tmpl->ActiveInHierarchy());
  EXPECT_EQ(engine::GameObject::FindInScenes("DeadBody"), nullptr);

  // The parent stays at the origin, so the position passed to Instantiate and the world position
  // read back are the same numbers.
  auto* parent = engine::GameObject::Create("Bodies")->GetTransform();
  engine::GameObject* copy = engine::GameObject::Instantiate(*tmpl, {3, 4, 0}, 0.0F, parent);
  auto* copyBody = copy->GetComponent<Body>();
  ASSERT_NE(copyBody, nullptr);
  EXPECT_NE(copyBody, body);
  EXPECT_EQ(copyBody->colorIndex, 7);
  EXPECT_EQ(copyBody->awakes, 1);
  EXPECT_TRUE(copy->ActiveInHierarchy());
  EXPECT_EQ(copy->GetTransform()->parent(), parent);
  EXPECT_EQ(copy->GetTransform()->position(), engine::Vector3(3, 4, 0));

  // Names are collected by index because the order of the children must match the template, not
  // just their presence.
  std::vector<std::string> children;
  for (std::size_t i = 0; i < copy->GetTransform()->childCount(); ++i) {
    children.push_back(copy->GetTransform()->GetChild(i)->gameObject()->name());
  }
  EXPECT_THAT(children, ElementsAre("sprite", "shadow"));
  EXPECT_FALSE(copy->Find("shadow")->ActiveSelf());
  EXPECT_EQ(copy->Find("sprite")->GetTransform()->position(), engine::Vector3(3, 5, 0));
  // The handle into the template now names the copy's own child.
  EXPECT_EQ(copyBody->sprite.Get(), copy->Find("sprite"));

  // Writing to the copy must not reach the template, which keeps its 7.
  copyBody->colorIndex = 2;
  EXPECT_EQ(body->colorIndex, 7);

  // Copying through a component hands back the copy's counterpart.
  Body* second = engine::GameObject::Instantiate(*body);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, body);
  EXPECT_NE(second, copyBody);
  // No parent was passed this time, so the copy is a root.
  EXPECT_EQ(second->gameObject()->GetTransform()->parent(), nullptr);
  EXPECT_EQ(second->sprite.Get(), second->gameObject()->Find("sprite"));
}

// Unique holds a unique_ptr and so has no copy constructor. Instantiate must leave it out and
// still copy the Body added after it.
TEST_F(GameObjectTest, ComponentWithoutCopyIsLeftOutOfTheCopy) {
  struct Unique : engine::Component {
    std::unique_ptr<int> owned = std::make_unique<int>(1);
  };
  engine::GameObject* tmpl = engine::GameObject::CreateTemplate("t");
  tmpl->AddComponent<Unique>();
  tmpl->AddComponent<Body>();
  engine::GameObject* copy = engine::GameObject::Instantiate(*tmpl);
  EXPECT_EQ(copy->GetComponent<Unique>(), nullptr);
  EXPECT_NE(copy->GetComponent<Body>(), nullptr);
}

// Lookups by type remember which component types are not the one asked for; the answers must
// stay those of dynamic_cast whatever was asked before, for bases, interfaces and copies.
struct Shape : engine::Component {};
// Being a Shape as well, it must turn up in lookups for either type.
struct Square : Shape {};
// Not a Component itself, so a lookup can reach it only by casting across from the component that
// also derives from it.
struct Clickable {
  virtual ~Clickable() = default;
  int clicks = 0;
};
// Clickable is the second base, so a pointer to that part differs from the pointer to the Button.
struct Button : engine::Component, Clickable {};

// Object a has a Body and a Square; object b has a Button, a plain Shape and a Square, in that
// order. The misses asked of one object must not spoil the hits on another, nor on a copy of b.
TEST_F(GameObjectTest, LookupsByTypeFindBasesInterfacesAndCopiesWhateverWasAskedBefore) {
  auto* a = engine::GameObject::Create("a");
  Body* body = a->AddComponent<Body>();
  Square* square = a->AddComponent<Square>();
  auto* b = engine::GameObject::Create("b");
  Button* button = b->AddComponent<Button>();
  Shape* shape = b->AddComponent<Shape>();
  Square* second = b->AddComponent<Square>();
  // The source here is an ordinary live object, not a template.
  engine::GameObject* copy = engine::GameObject::Instantiate(*b);
  auto* copyButton = copy->GetComponent<Button>();
  ASSERT_NE(copyButton, nullptr);
  ASSERT_NE(copyButton, button);

  struct Case {
    const char* what;
    // Plain addresses, so nothing is converted when they are compared. The expected side has to be
    // cast to Clickable first, or it would hold the address of the whole Button.
    const void* got;
    const void* want;
  };
  // Asked twice in the same order: the second round reads what the first one learnt.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Case cases[] = {
        {"a has no interface", a->GetComponent<Clickable>(), nullptr},
        {"b's button as its interface (an adjusted pointer)", b->GetComponent<Clickable>(),
         static_cast<Clickable*>(button)},
        {"the copy's button as its interface", copy->GetComponent<Clickable>(),
         static_cast<Clickable*>(copyButton)},
        {"a's square as a shape", a->GetComponent<Shape>(), square},
        {"b's first shape", b->GetComponent<Shape>(), shape},
        {"b's square", b->GetComponent<Square>(), second},
        {"no body on b", b->GetComponent<Body>(), nullptr},
        {"a's body", a->GetComponent<Body>(), body},
        {"any component is the first", a->GetComponent<engine::Component>(), body},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    const std::vector<Shape*> shapes = b->GetComponents<Shape>();
    // A Square counts as a Shape, and matches come in the order they were added.
    EXPECT_THAT(shapes, ElementsAre(shape, second));
    // Starts with two stale entries, so a lookup that finds nothing must still clear them.
    std::vector<Clickable*> clickables{nullptr, nullptr};
    a->GetComponents(clickables);
    EXPECT_TRUE(clickables.empty()) << "the buffer is emptied first";
  }
}

TEST_F(GameObjectTest, HandleReadsEmptyOnceTheObjectIsGoneEvenIfItsSlotIsReused) {
  engine::GameObject* go = engine::GameObject::Create("a");
  auto* body = go->AddComponent<Body>();
  const engine::Handle<engine::GameObject> hGo(go);
  const engine::Handle<Body> hBody(body);
  engine::Object::Destroy(go);
  // The frame carries out the destruction before the handles are read.
  Step();
  EXPECT_FALSE(hGo);
  EXPECT_FALSE(hBody);
  // Eight new objects with the same kind of component give the freed slots a chance to be taken
  // again. The old handles must not come to name the newcomers.
  for (int i = 0; i < 8; ++i) engine::GameObject::Create("b")->AddComponent<Body>();
  EXPECT_EQ(hGo.Get(), nullptr);
  EXPECT_EQ(hBody.Get(), nullptr);
  // The death test runs the access in a child process and matches its error output, so this test
  // goes on afterwards.
  EXPECT_DEATH((void)hBody->colorIndex, "destroyed object");
}

TEST_F(GameObjectTest, GetComponentInChildrenSkipsInactiveUnlessAsked) {
  auto* root = engine::GameObject::Create("root");
  auto* off = engine::GameObject::Create("off", root->GetTransform());
  off->SetActive(false);
  // Inner is not switched off itself, only its parent is, so the search has to judge activity
  // through the hierarchy. It sits before "on", which is why including inactive objects changes
  // the answer.
  auto* inner = engine::GameObject::Create("inner", off->GetTransform())->AddComponent<Body>();
  auto* on = engine::GameObject::Create("on", root->GetTransform())->AddComponent<Body>();
  EXPECT_EQ(root->GetComponentInChildren<Body>(), on);
  EXPECT_EQ(root->GetComponentInChildren<Body>(true), inner);
}

TEST_F(GameObjectTest, KeptObjectsSurviveASceneChangeAndOthersAreTornDown) {
  loop.scenes().Register("MainMenu", [](engine::Scene&) {});
  auto* keeper = engine::GameObject::Create("SoundManager");
  keeper->AddComponent<Recorder>(&journal, "keep");
  auto* keptChild = engine::GameObject::Create("source", keeper->GetTransform());
  keptChild->DontDestroyOnLoad();  // a child asks: its whole root is kept
  engine::GameObject::Create("menu")->AddComponent<Recorder>(&journal, "menu");
  // This only requests the change. The old scene is torn down in the next frame, which is why the
  // journal can be cleared in between.
  ASSERT_TRUE(loop.scenes().LoadScene("MainMenu"));
  journal.clear();
  Step();
  // The old scene goes before any Start runs, so the menu's recorder is destroyed without ever
  // having started, while the kept one starts and runs a normal frame.
  EXPECT_THAT(journal, ElementsAre("menu.OnDisable", "menu.OnDestroy", "keep.Start",
                                   "keep.FixedUpdate", "keep.Update", "keep.LateUpdate"));
  EXPECT_EQ(engine::GameObject::FindInScenes("SoundManager/source"), keptChild);
  EXPECT_EQ(keeper->scene(), &loop.scenes().DontDestroyOnLoadScene());
}

}  // namespace
}  // namespace enginetest
