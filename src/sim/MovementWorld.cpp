/*
 * Moves each player's disc by building a small Box2D world around it, stepping that world once and
 * reading the new position back. The constructor flattens the station into one list of solids,
 * where each entry is either permanent or tied to a slot in toggles_, and a second list with only
 * the outer box for ghosts. The door and blocker setters just flip slots; Move and IsPathOpen read
 * them at the next call. Between calls only positions, ghost flags and toggles persist, while the
 * world's storage is reused.
 */
#include "sim/MovementWorld.h"

#include <box2d/box2d.h>

#include <cmath>
#include <new>

namespace skarvel::sim {

namespace {

// Box2D's iteration counts for one step.
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// Extra room around a step's swept disc when picking the pieces it may touch; covers
// Box2D's fattened bounding boxes and its contact slop.
constexpr float kPickMargin = 0.25f;

float ClampInput(float v) {
  // std::clamp hands NaN back unchanged, so it has to be caught first.
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, -1.0f, 1.0f);
}

Rect BoundsOf(Vec2 a, Vec2 b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

bool Finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

struct MovementWorld::StepWorldStorage {
  alignas(b2World) unsigned char bytes[sizeof(b2World)];
};

MovementWorld::MovementWorld(const Station& station, int capacity)
    : station_(station), stepWorld_(std::make_unique<StepWorldStorage>()) {
  toggles_.assign(station.Doors().size() + 1, 0);
  toggles_[kBlockers] = 1;
  for (const Segment& w : station.Walls()) {
    solids_.push_back({kEdge, kAlways, w.a, w.b, BoundsOf(w.a, w.b)});
  }
  auto addBox = [this](const Rect& r, int toggle) {
    solids_.push_back({kBox, toggle, {r.x0, r.y0}, {r.x1, r.y1}, r});
  };
  for (const Obstacle& o : station.Obstacles()) addBox(o.rect, kAlways);
  for (const Rect& r : station.LobbyBlockers()) addBox(r, kBlockers);
  for (std::size_t k = 0; k < station.Doors().size(); ++k) {
    // Slot 0 belongs to the blockers, so with three door sets toggles_ has four slots and the last
    // set uses slot 3.
    for (const Rect& r : station.Doors()[k].boxes) addBox(r, static_cast<int>(k) + 1);
  }
  const Rect b = station.Bounds();
  const Vec2 c[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
  for (int i = 0; i < 4; ++i) {
    // The modulo closes the loop: the fourth edge runs from c[3] back to c[0].
    hull_.push_back({kEdge, kAlways, c[i], c[(i + 1) % 4], BoundsOf(c[i], c[(i + 1) % 4])});
  }
  players_.resize(static_cast<std::size_t>(std::max(capacity, 0)));
  const std::vector<Vec2>& spawns = station.Spawns();
  for (std::size_t i = 0; i < players_.size(); ++i) {
    // front() needs at least one spawn, which Station::Parse demands of each file.
    players_[i].spawn = i < spawns.size() ? spawns[i] : spawns.front();
    players_[i].pos = players_[i].spawn;
  }
}

MovementWorld::~MovementWorld() = default;

MovementWorld::Player* MovementWorld::Find(int player) {
  if (player < 1 || player > Capacity()) return nullptr;
  return &players_[static_cast<std::size_t>(player - 1)];
}

const MovementWorld::Player* MovementWorld::Find(int player) const {
  if (player < 1 || player > Capacity()) return nullptr;
  return &players_[static_cast<std::size_t>(player - 1)];
}

bool MovementWorld::Move(int player, Vec2 input, float speed) {
  Player* p = Find(player);
  if (p == nullptr) return false;
  const float s = std::isnan(speed) ? 0.0f : std::clamp(speed, 0.0f, kMaxSpeed);
  Vec2 direction{ClampInput(input.x), ClampInput(input.y)};
  // A full diagonal would otherwise be √2 times as fast as a straight line: the input's length
  // is capped at 1, and shorter inputs (a joystick held part way) keep their length.
  const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
  // Input (1, 1) has length 1.414 and becomes about (0.707, 0.707), so at speed 5 the step covers
  // 5/60 ≈ 0.083 units, as it does for (1, 0). Input (0.3, 0) is left alone.
  if (length > 1.0f) direction = direction * (1.0f / length);
  const Vec2 velocity = direction * s;
  const Vec2 end = p->pos + velocity * kStepSeconds;
  const Rect reach = BoundsOf(p->pos, end).Inflated(Station::kPlayerRadius + kPickMargin);

  // Constructed in the kept storage with placement new, so nothing destroys it automatically; the
  // explicit destructor call at the end must run before the next Move builds another world there.
  b2World* world = new (stepWorld_->bytes) b2World(b2Vec2(0.0f, 0.0f));
  b2BodyDef fixedDef;
  b2Body* fixed = world->CreateBody(&fixedDef);
  b2FixtureDef pieceDef;
  // Box2D mixes the friction of two touching fixtures as the root of their product, so zero lets
  // the disc slide along walls without being slowed.
  pieceDef.friction = 0.0f;
  b2EdgeShape edge;
  b2PolygonShape box;
  for (const Solid& solid : p->ghost ? hull_ : solids_) {
    if (solid.toggle != kAlways && toggles_[static_cast<std::size_t>(solid.toggle)] == 0) continue;
    // Leaving out distant pieces keeps the world small; reach covers both the start and the
    // unobstructed end of the step.
    if (!solid.bounds.Overlaps(reach)) continue;
    if (solid.kind == kEdge) {
      edge.SetTwoSided(b2Vec2(solid.a.x, solid.a.y), b2Vec2(solid.b.x, solid.b.y));
      pieceDef.shape = &edge;
    } else {
      // SetAsBox wants half sizes and a centre: corners (2, 4) and (6, 6) give half (2, 1) and mid
      // (4, 5).
      const Vec2 half = (solid.b - solid.a) * 0.5f;
      const Vec2 mid = solid.a + half;
      box.SetAsBox(half.x, half.y, b2Vec2(mid.x, mid.y), 0.0f);
      pieceDef.shape = &box;
    }
    // CreateFixture clones the shape, so edge and box can be refilled for the next piece.
    fixed->CreateFixture(&pieceDef);
  }

  b2BodyDef bodyDef;
  bodyDef.type = b2_dynamicBody;
  bodyDef.position.Set(p->pos.x, p->pos.y);
  bodyDef.fixedRotation = true;
  bodyDef.allowSleep = false;
  b2Body* body = world->CreateBody(&bodyDef);
  b2CircleShape disc;
  disc.m_radius = Station::kPlayerRadius;
  b2FixtureDef discDef;
  discDef.shape = &disc;
  discDef.density = 1.0f;
  discDef.friction = 0.0f;
  body->CreateFixture(&discDef);

  body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
  world->Step(kStepSeconds, kVelocityIterations, kPositionIterations);
  body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
  const b2Vec2 moved = body->GetPosition();
  p->pos = {moved.x, moved.y};
  world->~b2World();
  return true;
}

Vec2 MovementWorld::Position(int player) const {
  const Player* p = Find(player);
  return p != nullptr ? p->pos : Vec2{};
}

bool MovementWorld::SetPosition(int player, Vec2 pos) {
  Player* p = Find(player);
  // The margin of one unit accepts points slightly outside the bounds; whether the point is on the
  // floor or inside a solid is not examined.
  if (p == nullptr || !Finite(pos) || !station_.Bounds().Inflated(1.0f).Contains(pos)) return false;
  p->pos = pos;
  return true;
}

bool MovementWorld::ResetToSpawn(int player) {
  Player* p = Find(player);
  if (p == nullptr) return false;
  p->pos = p->spawn;
  return true;
}

Vec2 MovementWorld::SpawnPoint(int player) const {
  const Player* p = Find(player);
  return p != nullptr ? p->spawn : Vec2{};
}

bool MovementWorld::SetGhost(int player, bool ghost) {
  Player* p = Find(player);
  if (p == nullptr) return false;
  p->ghost = ghost;
  return true;
}

bool MovementWorld::IsGhost(int player) const {
  const Player* p = Find(player);
  return p != nullptr && p->ghost;
}

bool MovementWorld::SetDoorsClosed(std::string_view room, bool closed) {
  const std::vector<DoorSet>& doors = station_.Doors();
  for (std::size_t k = 0; k < doors.size(); ++k) {
    if (doors[k].room == room) {
      toggles_[k + 1] = closed ? 1 : 0;
      return true;
    }
  }
  return false;
}

bool MovementWorld::DoorsClosed(std::string_view room) const {
  const std::vector<DoorSet>& doors = station_.Doors();
  for (std::size_t k = 0; k < doors.size(); ++k) {
    if (doors[k].room == room) return toggles_[k + 1] != 0;
  }
  return false;
}

void MovementWorld::SetLobbyBlockers(bool active) { toggles_[kBlockers] = active ? 1 : 0; }

bool MovementWorld::IsPathOpen(Vec2 a, Vec2 b) const {
  for (const Solid& solid : solids_) {
    // Edges are all permanent, so past this test only boxes remain and their bounds are their
    // exact shape. Inflating by the radius lets the disc be treated as a point moving from a to b.
    if (solid.toggle == kAlways || toggles_[static_cast<std::size_t>(solid.toggle)] == 0) continue;
    if (SegmentHitsRect(a, b, solid.bounds.Inflated(Station::kPlayerRadius))) return false;
  }
  return true;
}

}  // namespace skarvel::sim
