/*
 * Gives the wardrobe's sprite a material made for it and switches the outline between two presets
 * as the local figure's colliders come and go. Awake has to run before the triggers, which write
 * to the material it makes.
 */
#include "hud/WardrobeSensor.h"

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/SpriteRenderer.h"
#include "engine/physics/Collider2D.h"
#include "match/World.h"

namespace hud {

void WardrobeSensor::Awake() {
  engine::SpriteRenderer* sprite = nullptr;
  if (transform()->childCount() > 0) {
    sprite = transform()->GetChild(0)->gameObject()->GetComponent<engine::SpriteRenderer>();
  }
  if (sprite == nullptr) sprite = GetComponent<engine::SpriteRenderer>();
  _wardrobeOutlineMaterial = std::make_shared<engine::Material>("WardrobeOutline");
  // The material exists even when no sprite was found, so Outline can write to it without a check.
  if (sprite != nullptr) sprite->material = _wardrobeOutlineMaterial;
  Outline(kIdleThickness, kIdleTilt);
}

bool WardrobeSensor::IsLocalFigure(const engine::Collider2D* other) {
  const Game::World* world = Game::World::i();
  const Game::PlayerController* me = world != nullptr ? world->CurrentPlayer() : nullptr;
  if (me == nullptr || other == nullptr) return false;
  const engine::Transform* t = other->transform();
  return t == me->transform() || t->IsChildOf(me->transform());
}

void WardrobeSensor::OnTriggerEnter2D(engine::Collider2D* other) {
  if (!IsLocalFigure(other)) return;
  // Two colliders entering count 0 to 1 to 2 and only the first changes the look; leaving, only
  // the step from 1 to 0 changes it back.
  if (localTouches_++ == 0) Outline(kNearThickness, kNearTilt);
}

void WardrobeSensor::OnTriggerExit2D(engine::Collider2D* other) {
  // An exit whose entry was not counted is dropped, so the count cannot go below zero.
  if (!IsLocalFigure(other) || localTouches_ == 0) return;
  if (--localTouches_ == 0) Outline(kIdleThickness, kIdleTilt);
}

void WardrobeSensor::Outline(float thickness, float tilt) {
  _wardrobeOutlineMaterial->SetColor("_OutlineColor", engine::Color::White());
  _wardrobeOutlineMaterial->SetFloat("_Thickness", thickness);
  _wardrobeOutlineMaterial->SetFloat("_Tilt", tilt);
}

}  // namespace hud
