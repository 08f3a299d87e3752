// The movement rule shared by client prediction and the server: one input moves one player
// for exactly one 1/60 s physics step, stopped by walls, obstacles, shut doors and (before
// the match starts) the lobby blockers. Players never collide with each other.
//
// Determinism: the result of Move depends only on the player's position, the input, the
// speed and which doors and blockers are in place, never on earlier steps or on other
// players. Each Move therefore runs in a fresh Box2D world that holds the player's disc and
// the station pieces near it, added in a fixed order, so no contact cache, broad-phase tree
// or island order survives from one step to the next. The same inputs from the same start
// give the same floats bit for bit, whether replayed on the server, on the client, or on the
// client again from a corrected position.
//
// Not thread-safe; use one MovementWorld per thread. Cost per Move: building a small Box2D
// world (a handful of fixtures) and one step; see bench/sim.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "sim/Station.h"
#include "sim/Vec2.h"

namespace skarvel::sim {

class MovementWorld {
 public:
  // One physics step, seconds.
  static constexpr float kStepSeconds = 1.0f / 60.0f;
  // Speeds above this (units per second) are clamped; a sane match uses about 5.
  static constexpr float kMaxSpeed = 30.0f;

  // Players are numbered 1..capacity, each starting at its spawn point (or the first spawn
  // when the station has fewer spawns than players). Doors start open, blockers in place.
  // The station must outlive the world.
  explicit MovementWorld(const Station& station, int capacity = 12);
  ~MovementWorld();
  MovementWorld(const MovementWorld&) = delete;
  MovementWorld& operator=(const MovementWorld&) = delete;

  int Capacity() const { return static_cast<int>(players_.size()); }
  const Station& GetStation() const { return station_; }

  // Applies velocity = speed × input for one step and stops the player. Each input component
  // is clamped to −1..1 (NaN counts as 0), then an input longer than 1 is scaled to length 1;
  // speed is clamped to 0..kMaxSpeed. Returns false
  // (and moves nothing) for a number outside 1..Capacity().
  bool Move(int player, Vec2 input, float speed);

  Vec2 Position(int player) const;
  // Puts the player at p (a server correction, a vent exit, a reset). A point that is not
  // finite or lies more than a unit outside the station's box is refused (false).
  bool SetPosition(int player, Vec2 p);
  // Back to the player's spawn point.
  bool ResetToSpawn(int player);
  Vec2 SpawnPoint(int player) const;

  // A ghost walks through walls, doors and obstacles, held only by the station's outer box.
  bool SetGhost(int player, bool ghost);
  bool IsGhost(int player) const;

  // Shuts or opens the door set of a room; false when the room has no door set.
  bool SetDoorsClosed(std::string_view room, bool closed);
  bool DoorsClosed(std::string_view room) const;
  // The lobby blockers are in place until the match starts.
  void SetLobbyBlockers(bool active);
  bool LobbyBlockersActive() const { return toggles_[kBlockers] != 0; }

  // No shut door or active blocker lies across the straight way from a to b for a disc of
  // the player's radius (walls are not checked: the waypoint graph already avoids them).
  bool IsPathOpen(Vec2 a, Vec2 b) const;

 private:
  enum ShapeKind : std::uint8_t { kEdge, kBox };
  static constexpr int kAlways = -1;
  static constexpr int kBlockers = 0;  // toggles_[0]; door set k is toggles_[k + 1]

  struct Solid {
    ShapeKind kind;
    int toggle;  // kAlways, kBlockers or the door set's toggle
    Vec2 a, b;   // edge ends, or the box corners
    Rect bounds;
  };
  struct Player {
    Vec2 pos;
    Vec2 spawn;
    bool ghost = false;
  };

  Player* Find(int player);
  const Player* Find(int player) const;

  const Station& station_;
  std::vector<Solid> solids_;
  std::vector<Solid> hull_;
  std::vector<char> toggles_;
  std::vector<Player> players_;
  // Storage for the per-step world (about 100 KB), kept to avoid allocating it on every Move.
  struct StepWorldStorage;
  std::unique_ptr<StepWorldStorage> stepWorld_;
};

}  // namespace skarvel::sim
