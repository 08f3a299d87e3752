// World placement through parents, re-parenting, sibling order and child paths.
#include <gmock/gmock.h>

#include "EngineFixture.h"
#include "engine/Transform.h"

namespace enginetest {
namespace {

using TransformTest = EngineFixture;

// Allows for float rounding; `what` names the comparison in the failure message.
void ExpectNear(engine::Vector3 a, engine::Vector3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

TEST_F(TransformTest, WorldPlacementComposesTranslateRotateScaleOfEveryParent) {
  auto* root = engine::GameObject::Create("root")->GetTransform();
  root->SetLocalPosition({10, 0, 0});
  root->SetLocalRotation(90);
  root->SetLocalScale({2, 2, 1});
  auto* child = engine::GameObject::Create("child", root)->GetTransform();
  child->SetLocalPosition({1, 0, 0});
  child->SetLocalRotation(45);

  // Scale comes first, then rotation, then translation: (1,0) becomes (2,0), turned by 90 degrees
  // (0,2), and moved by 10 along x (10,2).
  ExpectNear(child->position(), {10, 2, 0}, "(1,0) scaled by 2, turned 90 deg, moved by 10");
  EXPECT_NEAR(child->rotation(), 135.0F, 1e-4);
  ExpectNear(child->lossyScale(), {2, 2, 1}, "scale");
  ExpectNear(root->InverseTransformPoint(child->position()), {1, 0, 0}, "inverse");

  child->SetPosition({10, 4, 0});
  // The same steps backwards: (10,4) less (10,0) is (0,4), turned back by 90 degrees (4,0), and
  // halved (2,0).
  ExpectNear(child->localPosition(), {2, 0, 0}, "world position written back as local");
}

TEST_F(TransformTest, TurningAParentAgainMovesWhatItCarries) {
  auto* root = engine::GameObject::Create("root")->GetTransform();
  auto* child = engine::GameObject::Create("child", root)->GetTransform();
  child->SetLocalPosition({1, 0, 0});
  struct Case {
    float degrees;
    engine::Vector3 want;
  };
  // Back and forth, so a turn is read again after another one was.
  const Case cases[] = {{90, {0, 1, 0}},   {180, {-1, 0, 0}},  {90, {0, 1, 0}},  {0, {1, 0, 0}},
                        {-90, {0, -1, 0}}, {-0.0f, {1, 0, 0}}, {270, {0, -1, 0}}};
  for (const Case& c : cases) {
    root->SetLocalRotation(c.degrees);
    ExpectNear(child->position(), c.want, "turned child");
    // The child sits at (1,0), so its expected place is the cosine and sine of the turn. The point
    // (0,2) must then land at (-2 sin, 2 cos), which for 90 degrees is (-2,0).
    ExpectNear(root->TransformPoint({0, 2, 0}), {-2 * c.want.y, 2 * c.want.x, 0},
               "a point carried by the root");
  }
}

// World values are kept between reads; every kind of change above or at an object that was
// read before must show in the next read, the same to the last bit as in a tree never read.
TEST_F(TransformTest, KeptWorldValuesFollowEveryChangeAtOrAboveTheObject) {
  // A chain of three plus a separate root that serves as a new parent. The same tree is built
  // twice for a case, once to be read before the change and once not.
  struct Tree {
    engine::Transform* root;
    engine::Transform* mid;
    engine::Transform* leaf;
    engine::Transform* other;
  };
  // Uses odd angles, offsets and an uneven scale, so that a value left over from before a change
  // is unlikely to match the right one by chance.
  auto build = [] {
    Tree t{};
    t.root = engine::GameObject::Create("root")->GetTransform();
    t.root->SetLocalPosition({3, -1, 0});
    t.root->SetLocalRotation(30);
    t.mid = engine::GameObject::Create("mid", t.root)->GetTransform();
    t.mid->SetLocalPosition({1, 2, 0});
    t.mid->SetLocalScale({1.5f, 0.5f, 1});
    t.leaf = engine::GameObject::Create("leaf", t.mid)->GetTransform();
    t.leaf->SetLocalPosition({0.25f, 4, 0});
    t.leaf->SetLocalRotation(-10);
    t.other = engine::GameObject::Create("other")->GetTransform();
    t.other->SetLocalPosition({-6, 2, 0});
    t.other->SetLocalScale({3, 3, 1});
    return t;
  };
  struct Case {
    const char* change;
    // A plain function pointer is enough, since the changes capture nothing and get the tree as
    // their argument. The same change can thus be applied to both trees.
    void (*apply)(const Tree&);
  };
  const Case cases[] = {
      {"the root moves",
       [](const Tree& t) {
         t.root->SetLocalPosition({-2, 5, 0});
       }},
      {"the root turns", [](const Tree& t) { t.root->SetLocalRotation(75); }},
      {"the middle scales",
       [](const Tree& t) {
         t.mid->SetLocalScale({2, 3, 1});
       }},
      {"the middle is placed in the world",
       [](const Tree& t) {
         t.mid->SetPosition({9, 9, 0});
       }},
      {"the leaf itself moves",
       [](const Tree& t) {
         t.leaf->SetLocalPosition({-1, 0, 0});
       }},
      {"the middle turns to a world angle", [](const Tree& t) { t.mid->SetRotation(-45); }},
      {"the leaf goes under another parent",
       [](const Tree& t) { t.leaf->SetParent(t.other, false); }},
      {"the middle goes under another parent keeping its place",
       [](const Tree& t) { t.mid->SetParent(t.other, true); }},
      {"the middle goes to the scene's root", [](const Tree& t) { t.mid->SetParent(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // The reads that follow come before the change and make the tree keep its world values.
    // Without them there would be nothing stale to catch.
    const Tree read = build();
    (void)read.leaf->position();  // kept now, with what lies above it
    (void)read.leaf->rotation();
    (void)read.leaf->lossyScale();
    (void)read.other->position();
    c.apply(read);
    // This tree is not read by the test until the change is made, so it supplies the expected
    // values.
    const Tree fresh = build();
    c.apply(fresh);
    // Exact comparison on purpose: a kept value must come from the same arithmetic as a new one,
    // so even a rounding difference counts as a failure.
    EXPECT_EQ(read.leaf->position(), fresh.leaf->position());
    EXPECT_EQ(read.leaf->rotation(), fresh.leaf->rotation());
    EXPECT_EQ(read.leaf->lossyScale(), fresh.leaf->lossyScale());
    // The middle is compared too, as a change may reach the leaf correctly and still leave a stale
    // value halfway.
    EXPECT_EQ(read.mid->position(), fresh.mid->position());
  }
  // A copy is placed where its new parent puts it, not where its template was read.
  const Tree t = build();
  (void)t.leaf->position();
  // The template has been read by now, so a copy that took over its kept world values would show
  // up in the wrong place.
  auto* copy = engine::GameObject::Instantiate(*t.mid->gameObject(), t.other);
  const Tree fresh = build();
  // Passing false keeps the local values, which is how a copy is placed under its new parent.
  // Child 0 of the copy corresponds to the leaf.
  fresh.mid->SetParent(fresh.other, false);
  EXPECT_EQ(copy->GetTransform()->GetChild(0)->position(), fresh.leaf->position());
}

TEST_F(TransformTest, ReparentingKeepsWorldPlacementOnlyWhenAsked) {
  auto* parent = engine::GameObject::Create("parent")->GetTransform();
  parent->SetLocalPosition({5, 5, 0});
  parent->SetLocalScale({2, 2, 2});
  auto* item = engine::GameObject::Create("item")->GetTransform();
  item->SetLocalPosition({7, 9, 0});

  ASSERT_TRUE(item->SetParent(parent, true));
  ExpectNear(item->position(), {7, 9, 0}, "world kept");
  // (7,9) less the parent's (5,5) is (2,4), and divided by its scale of 2 this is (1,2).
  ExpectNear(item->localPosition(), {1, 2, 0}, "local rewritten");
  ExpectNear(item->lossyScale(), {1, 1, 1}, "world scale kept");

  // With false the world position is given up instead: the local (1,2) stays and now counts from
  // the scene's root.
  ASSERT_TRUE(item->SetParent(nullptr, false));
  ExpectNear(item->localPosition(), {1, 2, 0}, "local kept");
  EXPECT_EQ(engine::SceneManager::FindRootObject("item"), item->gameObject());
}

TEST_F(TransformTest, RefusesToParentUnderItselfOrADescendant) {
  auto* a = engine::GameObject::Create("a")->GetTransform();
  auto* b = engine::GameObject::Create("b", a)->GetTransform();
  auto* c = engine::GameObject::Create("c", b)->GetTransform();
  // Accepting either would close a loop in the parent chain, and a walk up to the root would not
  // end. The refused calls must also leave the tree as it was.
  EXPECT_FALSE(a->SetParent(a));
  EXPECT_FALSE(a->SetParent(c));
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(c->root(), a);
}

TEST_F(TransformTest, ChildrenKeepTheirOrderAndSiblingIndexMovesThem) {
  auto* p = engine::GameObject::Create("p")->GetTransform();
  for (const char* n : {"c0", "c1", "c2"}) engine::GameObject::Create(n, p);
  // From c0, c1, c2 this makes c2, c0, c1. Child 1 is then c0, and moving it to the end gives c2,
  // c1, c0.
  p->GetChild(2)->SetAsFirstSibling();
  p->GetChild(1)->SetAsLastSibling();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < p->childCount(); ++i)
    names.push_back(p->GetChild(i)->gameObject()->name());
  EXPECT_THAT(names, ::testing::ElementsAre("c2", "c1", "c0"));
  EXPECT_EQ(p->Find("c0")->GetSiblingIndex(), 2U);
}

TEST_F(TransformTest, FindFollowsAChildPath) {
  auto* popup = engine::GameObject::Create("PopupLayer")->GetTransform();
  auto* tip = engine::GameObject::Create("tip", popup)->GetTransform();
  auto* yes = engine::GameObject::Create("yes_btn", tip)->GetTransform();
  engine::GameObject::Create("tip", popup);  // a later namesake: the first one wins
  auto* hidden = engine::GameObject::Create("hidden", tip);
  // Find must return inactive objects too.
  hidden->SetActive(false);

  struct Case {
    const char* path;
    engine::Transform* expected;
  };
  // Each part of the path names a direct child, so yes_btn alone is not found from the popup. An
  // empty part, from a leading, trailing or doubled slash, makes the whole path fail, as does an
  // empty path.
  const Case cases[] = {
      {"tip/yes_btn", yes},
      {"tip", tip},
      {"tip/hidden", hidden->GetTransform()},
      {"", nullptr},
      {"tip/", nullptr},
      {"/tip", nullptr},
      {"tip//yes_btn", nullptr},
      {"missing", nullptr},
      {"yes_btn", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(popup->Find(c.path), c.expected) << '"' << c.path << '"';
  // Here the path begins with the name of a root object, while Find starts below the transform it
  // is called on.
  EXPECT_EQ(engine::GameObject::FindInScenes("PopupLayer/tip/yes_btn"), yes->gameObject());
}

}  // namespace
}  // namespace enginetest
