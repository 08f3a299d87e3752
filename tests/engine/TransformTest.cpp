// World placement through parents, re-parenting, sibling order and child paths.
#include <gmock/gmock.h>

#include "EngineFixture.h"
#include "engine/Transform.h"

namespace enginetest {
namespace {

using TransformTest = EngineFixture;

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

  ExpectNear(child->position(), {10, 2, 0}, "(1,0) scaled by 2, turned 90 deg, moved by 10");
  EXPECT_NEAR(child->rotation(), 135.0F, 1e-4);
  ExpectNear(child->lossyScale(), {2, 2, 1}, "scale");
  ExpectNear(root->InverseTransformPoint(child->position()), {1, 0, 0}, "inverse");

  child->SetPosition({10, 4, 0});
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
    ExpectNear(root->TransformPoint({0, 2, 0}), {-2 * c.want.y, 2 * c.want.x, 0},
               "a point carried by the root");
  }
}

TEST_F(TransformTest, ReparentingKeepsWorldPlacementOnlyWhenAsked) {
  auto* parent = engine::GameObject::Create("parent")->GetTransform();
  parent->SetLocalPosition({5, 5, 0});
  parent->SetLocalScale({2, 2, 2});
  auto* item = engine::GameObject::Create("item")->GetTransform();
  item->SetLocalPosition({7, 9, 0});

  ASSERT_TRUE(item->SetParent(parent, true));
  ExpectNear(item->position(), {7, 9, 0}, "world kept");
  ExpectNear(item->localPosition(), {1, 2, 0}, "local rewritten");
  ExpectNear(item->lossyScale(), {1, 1, 1}, "world scale kept");

  ASSERT_TRUE(item->SetParent(nullptr, false));
  ExpectNear(item->localPosition(), {1, 2, 0}, "local kept");
  EXPECT_EQ(engine::SceneManager::FindRootObject("item"), item->gameObject());
}

TEST_F(TransformTest, RefusesToParentUnderItselfOrADescendant) {
  auto* a = engine::GameObject::Create("a")->GetTransform();
  auto* b = engine::GameObject::Create("b", a)->GetTransform();
  auto* c = engine::GameObject::Create("c", b)->GetTransform();
  EXPECT_FALSE(a->SetParent(a));
  EXPECT_FALSE(a->SetParent(c));
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(c->root(), a);
}

TEST_F(TransformTest, ChildrenKeepTheirOrderAndSiblingIndexMovesThem) {
  auto* p = engine::GameObject::Create("p")->GetTransform();
  for (const char* n : {"c0", "c1", "c2"}) engine::GameObject::Create(n, p);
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
  hidden->SetActive(false);

  struct Case {
    const char* path;
    engine::Transform* expected;
  };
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
  EXPECT_EQ(engine::GameObject::FindInScenes("PopupLayer/tip/yes_btn"), yes->gameObject());
}

}  // namespace
}  // namespace enginetest
