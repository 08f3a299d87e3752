// The station layout shared by the client and the server: floor, walls, doors, triggers,
// vents, task stations, usable objects, cameras, spawn points, bot waypoints and the map
// transform, read from one JSON file (assets/station.json).
//
// The file is untrusted input: Parse checks every field, every count and every reference
// and returns a readable error naming the offending field instead of a station. A loaded
// station is immutable.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Vec2.h"

namespace skarvel::sim {

struct Room {
  std::string name;
  Rect rect;
};

struct Corridor {
  std::string name;
  Rect rect;
};

struct Obstacle {
  std::string name;
  Rect rect;
};

// The doors that a door jam shuts in one room; each box fills one doorway.
struct DoorSet {
  std::string room;
  std::vector<Rect> boxes;
};

// A room-entry trigger; its name begins with "Door".
struct RoomTrigger {
  std::string name;
  std::string room;
  Rect rect;
};

struct Vent {
  int number = 0;  // 1..16
  int group = 0;   // vents of one group connect to each other
  std::string room;
  Vec2 pos;
};

struct TaskStation {
  int id = 0;  // task ID; the object is "Tasks_" + id
  std::string room;
  Vec2 pos;
  std::string fixes;  // sabotage name for a fix station, empty for an ordinary task
  std::string ObjectName() const { return "Tasks_" + std::to_string(id); }
};

// "EmergencyButton", "Wardrobe", "HighTechRadar", "CameraScreen".
struct UsableObject {
  std::string name;
  std::string room;
  Vec2 pos;
  float reach = 0.0f;  // use radius, world units
};

struct SecurityCamera {
  int number = 0;  // 1..4
  Vec2 pos;
  Rect view;  // the part of the station its feed shows
};

struct Waypoint {
  std::string name;
  Vec2 pos;
};

struct WaypointEdge {
  int a = 0;  // indices into Waypoints()
  int b = 0;
};

// map = offset + world * scale, per axis; the map image spans size, centred on the origin.
struct MapTransform {
  Vec2 offset;
  Vec2 scale;
  Vec2 size;
  Vec2 ToMap(Vec2 world) const {
    return {offset.x + world.x * scale.x, offset.y + world.y * scale.y};
  }
};

struct StationLoad;

class Station {
 public:
  // Radius of an avatar; every spot the file says a player stands on must fit this disc.
  static constexpr float kPlayerRadius = 0.3f;
  // Radius of a dead body's trigger: the client's sensor notices a body this far beyond its own
  // reach, and the server accepts a report from as far.
  static constexpr float kBodyReach = 1.2f;
  // Largest file accepted, bytes.
  static constexpr std::size_t kMaxFileBytes = 1u << 20;

  static StationLoad Parse(std::string_view text);
  static StationLoad LoadFile(const std::filesystem::path& path);

  const std::string& Name() const { return name_; }
  float Grid() const { return grid_; }
  const std::vector<Room>& Rooms() const { return rooms_; }
  const std::vector<Corridor>& Corridors() const { return corridors_; }
  const std::vector<Obstacle>& Obstacles() const { return obstacles_; }
  const std::vector<DoorSet>& Doors() const { return doors_; }
  const std::vector<Rect>& LobbyBlockers() const { return lobbyBlockers_; }
  const std::vector<RoomTrigger>& RoomTriggers() const { return roomTriggers_; }
  const std::vector<Vent>& Vents() const { return vents_; }  // ordered by number
  // Radius of the reach area that travels with a player; a usable thing is in reach when the
  // player's area and the thing's own reach area overlap.
  float SensorReach() const { return sensorReach_; }
  float VentReach() const { return ventReach_; }
  const std::vector<TaskStation>& TaskStations() const { return taskStations_; }
  float TaskReach() const { return taskReach_; }
  const std::vector<UsableObject>& Objects() const { return objects_; }
  const std::vector<SecurityCamera>& Cameras() const { return cameras_; }  // ordered by number
  const std::vector<Vec2>& Spawns() const { return spawns_; }  // player n at entry n - 1
  const std::vector<Waypoint>& Waypoints() const { return waypoints_; }
  const std::vector<WaypointEdge>& WaypointEdges() const { return edges_; }
  const MapTransform& Map() const { return map_; }

  // Outline of the floor, computed from rooms and corridors: floor on the left of each piece.
  const std::vector<Segment>& Walls() const { return walls_; }
  // Box around the whole floor.
  const Rect& Bounds() const { return bounds_; }

  const Room* FindRoom(std::string_view name) const;
  const Room* RoomAt(Vec2 p) const;
  const DoorSet* FindDoorSet(std::string_view room) const;
  // The door set a door-jam sabotage shuts: "Door-Jack-" + room name, case-insensitive.
  const DoorSet* DoorSetForJam(std::string_view sabotageName) const;
  const TaskStation* FindTaskStation(int id) const;
  const UsableObject* FindObject(std::string_view name) const;
  const Vent* FindVent(int number) const;
  // Vents reachable from vent `number`: the other members of its group, ascending.
  std::vector<int> VentDestinations(int number) const;

  // Inside a room or a corridor (doors and blockers ignored).
  bool IsFloor(Vec2 p) const;
  // A disc of `radius` around p fits on the floor without touching a wall or an obstacle.
  bool IsWalkable(Vec2 p, float radius) const;
  // A disc of `radius` can slide from a to b in a straight line. Cost: O(walls + obstacles).
  bool IsSegmentWalkable(Vec2 a, Vec2 b, float radius) const;

 private:
  friend class StationParser;
  Station() = default;

  std::string name_;
  float grid_ = 0.5f;
  std::vector<Room> rooms_;
  std::vector<Corridor> corridors_;
  std::vector<Obstacle> obstacles_;
  std::vector<DoorSet> doors_;
  std::vector<Rect> lobbyBlockers_;
  std::vector<RoomTrigger> roomTriggers_;
  std::vector<Vent> vents_;
  float sensorReach_ = 1.6f;
  float ventReach_ = 1.0f;
  std::vector<TaskStation> taskStations_;
  float taskReach_ = 1.0f;
  std::vector<UsableObject> objects_;
  std::vector<SecurityCamera> cameras_;
  std::vector<Vec2> spawns_;
  std::vector<Waypoint> waypoints_;
  std::vector<WaypointEdge> edges_;
  MapTransform map_;
  std::vector<Segment> walls_;
  Rect bounds_;
};

struct StationLoad {
  std::optional<Station> station;
  std::string error;  // set when station is empty: "<field path>: <what is wrong>"
};

}  // namespace skarvel::sim
