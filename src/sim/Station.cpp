/*
 * Turns a JSON description of a station into a checked Station and answers geometry and name
 * lookups on it. Station::LoadFile reads the file and hands the text to Station::Parse, which runs
 * StationParser on a local Station. A failed check throws ParseError, and Parse turns that into
 * the error text of its result, so a partly filled Station is not returned. Rooms and corridors
 * give the bounds and the traced walls, and later position checks rely on those walls and on the
 * obstacles. Most lookups scan the finished lists, while vents are indexed by number.
 */
#include "sim/Station.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace skarvel::sim {

namespace {

using Json = nlohmann::json;

// Carries the path of the offending field and the reason, as in "rooms[2].rect: overlaps room
// Bridge". It does not derive from std::exception, so a handler for that type would not catch it.
struct ParseError {
  std::string message;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw ParseError{path + ": " + what};
}

// Coordinates beyond this are a broken file, not a big station.
constexpr double kMaxCoordinate = 10000.0;
constexpr std::size_t kMaxNameLength = 64;
constexpr std::size_t kMaxItems = 1024;
// Cap on the floor raster the walls are traced from (cells).
constexpr double kMaxRasterCells = 1.0e6;
// Caps that keep a hostile file from making the load slow.
constexpr std::size_t kMaxCorridors = 256;
constexpr std::size_t kMaxWalls = 4096;
// IsSegmentWalkable may test an edge against each wall, so this cap and kMaxWalls together hold
// that work to 4096 × 4096, about 16.8 million distance tests.
constexpr std::size_t kMaxEdges = 4096;

std::string Index(const std::string& path, std::size_t i) {
  return path + "[" + std::to_string(i) + "]";
}

// The result refers into obj, so the parsed document must outlive it; Parse keeps the root alive
// for the whole run. Callers run CheckKeys on the same object first, which settles that obj is an
// object.
const Json& Field(const Json& obj, const std::string& path, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) Fail(path, std::string("missing field \"") + key + "\"");
  return *it;
}

// Unknown fields are refused so that a misspelt optional one, such as "ventreach" for "ventReach",
// is reported instead of silently leaving the default in force.
void CheckKeys(const Json& obj, const std::string& path, std::initializer_list<const char*> known) {
  if (!obj.is_object()) Fail(path, "expected an object");
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const bool ok =
        std::any_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; });
    if (!ok) Fail(path, "unknown field \"" + it.key() + "\"");
  }
}

const Json& Array(const Json& obj, const std::string& path, const char* key, std::size_t min,
                  std::size_t max = kMaxItems) {
  const Json& a = Field(obj, path, key);
  // Top-level arrays come with an empty path, so their messages start at the key, as in "rooms"; a
  // nested one reads "doors[0].boxes".
  const std::string p = path.empty() ? key : path + "." + key;
  if (!a.is_array()) Fail(p, "expected an array");
  if (a.size() < min || a.size() > max) {
    Fail(p, "expected " + std::to_string(min) + " to " + std::to_string(max) + " entries, got " +
                std::to_string(a.size()));
  }
  return a;
}

float Number(const Json& v, const std::string& path, double lo = -kMaxCoordinate,
             double hi = kMaxCoordinate) {
  if (!v.is_number()) Fail(path, "expected a number");
  const double d = v.get<double>();
  // Tested on the double, so the cast to float below only receives values within lo..hi.
  if (!std::isfinite(d) || d < lo || d > hi) {
    std::ostringstream s;
    s << "expected a number in " << lo << ".." << hi;
    Fail(path, s.str());
  }
  return static_cast<float>(d);
}

int Integer(const Json& v, const std::string& path, int lo, int hi) {
  if (!v.is_number_integer()) Fail(path, "expected an integer");
  // Non-negative literals parse as unsigned; a huge one must not wrap into range.
  const bool inRange = v.is_number_unsigned()
                           ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi) &&
                                 static_cast<std::int64_t>(v.get<std::uint64_t>()) >= lo
                           : v.get<std::int64_t>() >= lo && v.get<std::int64_t>() <= hi;
  // With the range 1..64, the literal 18446744073709551615 fails the unsigned comparison before
  // the signed cast could turn it into −1. hi must not be negative, since it is cast to unsigned
  // as well.
  if (!inRange) {
    Fail(path, "expected an integer in " + std::to_string(lo) + ".." + std::to_string(hi));
  }
  return static_cast<int>(v.get<std::int64_t>());
}

std::string Name(const Json& v, const std::string& path) {
  if (!v.is_string()) Fail(path, "expected a string");
  const std::string& s = v.get_ref<const std::string&>();
  if (s.empty() || s.size() > kMaxNameLength) Fail(path, "expected 1 to 64 characters");
  for (char c : s) {
    // std::isalnum is undefined for negative values other than EOF, and plain char can be negative
    // for bytes above 127, hence the cast.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != ' ') {
      Fail(path, "only letters, digits, spaces, '_' and '-' are allowed");
    }
  }
  return s;
}

Vec2 Point(const Json& v, const std::string& path) {
  if (!v.is_array() || v.size() != 2) Fail(path, "expected [x, y]");
  return {Number(v[0], path + "[0]"), Number(v[1], path + "[1]")};
}

Rect Box(const Json& v, const std::string& path) {
  if (!v.is_array() || v.size() != 4) Fail(path, "expected [x0, y0, x1, y1]");
  Rect r{Number(v[0], path + "[0]"), Number(v[1], path + "[1]"), Number(v[2], path + "[2]"),
         Number(v[3], path + "[3]")};
  // Compared after rounding to float, so corners that differ in the file but round to the same
  // float are refused too.
  if (!(r.x0 < r.x1) || !(r.y0 < r.y1)) Fail(path, "expected x0 < x1 and y0 < y1");
  return r;
}

bool OnGrid(float v, float grid) {
  const double cells = static_cast<double>(v) / static_cast<double>(grid);
  return std::abs(cells - std::round(cells)) < 1e-4;
}

bool IEquals(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Builds a Station from JSON; throws ParseError, caught in Station::Parse.
class StationParser {
 public:
  explicit StationParser(Station& s) : s_(s) {}

  // The order matters. The grid must be set before FloorBox checks corners, rooms must exist
  // before RoomRef looks them up, and walls and obstacles must be in place before Standable judges
  // vents, task stations, spawns and waypoints. A step moved ahead of these would be checked
  // against an incomplete station.
  void Run(const Json& root) {
    CheckKeys(root, "station",
              {"name", "grid", "rooms", "corridors", "obstacles", "doors", "lobbyBlockers",
               "roomTriggers", "sensorReach", "ventReach", "vents", "taskStations", "taskReach",
               "objects", "cameras", "spawns", "map", "waypoints", "edges"});
    s_.name_ = Name(Field(root, "", "name"), "name");
    if (root.contains("grid")) s_.grid_ = Number(root["grid"], "grid", 0.1, 2.0);
    ParseFloor(root);
    TraceWalls();
    CheckWallCount();
    ParseObstacles(root);
    ParseDoors(root);
    ParseTriggers(root);
    ParseVents(root);
    ParseTaskStations(root);
    ParseObjects(root);
    ParseCameras(root);
    ParseSpawns(root);
    ParseMap(root);
    ParseWaypoints(root);
  }

 private:
  // The reference points into rooms_, which stops growing when ParseFloor ends, so later steps may
  // hold it while they fill other lists.
  const Room& RoomRef(const Json& v, const std::string& path) {
    const std::string name = Name(v, path);
    const Room* room = s_.FindRoom(name);
    if (room == nullptr) Fail(path, "no room named \"" + name + "\"");
    return *room;
  }

  void Unique(std::set<std::string>& seen, const std::string& name, const std::string& path) {
    if (!seen.insert(name).second) Fail(path, "duplicate name \"" + name + "\"");
  }

  // Doors and lobby blockers play no part, since IsWalkable looks only at the floor, walls and
  // obstacles. A spawn or waypoint may therefore stand in a doorway.
  void Standable(Vec2 p, const std::string& path) {
    if (!s_.IsWalkable(p, Station::kPlayerRadius)) {
      Fail(path, "a player cannot stand here (off the floor or too close to a wall)");
    }
  }

  void InRoom(Vec2 p, const Room& room, const std::string& path) {
    if (!room.rect.Contains(p)) Fail(path, "lies outside its room \"" + room.name + "\"");
  }

  // TraceWalls rounds corners to whole cells, so a corner off the grid would put the traced wall
  // somewhere other than the edge of the rectangle that IsFloor tests.
  Rect FloorBox(const Json& v, const std::string& path) {
    const Rect r = Box(v, path);
    for (float c : {r.x0, r.y0, r.x1, r.y1}) {
      if (!OnGrid(c, s_.grid_)) Fail(path, "corners must lie on the grid");
    }
    return r;
  }

  void ParseFloor(const Json& root) {
    // Shared by rooms and corridors, so a corridor cannot take the name of a room.
    std::set<std::string> names;
    const Json& rooms = Array(root, "", "rooms", 1, 64);
    for (std::size_t i = 0; i < rooms.size(); ++i) {
      const std::string p = Index("rooms", i);
      CheckKeys(rooms[i], p, {"name", "rect"});
      Room room{Name(Field(rooms[i], p, "name"), p + ".name"),
                FloorBox(Field(rooms[i], p, "rect"), p + ".rect")};
      Unique(names, room.name, p + ".name");
      // RoomAt returns the first room containing a point, so overlapping rooms would make its
      // answer depend on file order. Corridors get no such test and may overlap rooms and one
      // another.
      for (const Room& other : s_.rooms_) {
        if (other.rect.Overlaps(room.rect)) Fail(p + ".rect", "overlaps room " + other.name);
      }
      s_.rooms_.push_back(std::move(room));
    }
    const Json& corridors = Array(root, "", "corridors", 0, kMaxCorridors);
    for (std::size_t i = 0; i < corridors.size(); ++i) {
      const std::string p = Index("corridors", i);
      CheckKeys(corridors[i], p, {"name", "rect"});
      Corridor c{Name(Field(corridors[i], p, "name"), p + ".name"),
                 FloorBox(Field(corridors[i], p, "rect"), p + ".rect")};
      Unique(names, c.name, p + ".name");
      s_.corridors_.push_back(std::move(c));
    }
    // The rooms array was required to have at least one entry, so front() exists.
    Rect b = s_.rooms_.front().rect;
    auto grow = [&b](const Rect& r) {
      b = {std::min(b.x0, r.x0), std::min(b.y0, r.y0), std::max(b.x1, r.x1), std::max(b.y1, r.y1)};
    };
    for (const Room& r : s_.rooms_) grow(r.rect);
    for (const Corridor& c : s_.corridors_) grow(c.rect);
    // Worked out in double because the count can exceed an int: 20000 units at a grid of 0.1 make
    // 200000 cells a side, 40 billion in all. The check must come before TraceWalls allocates its
    // raster.
    const double cells = (static_cast<double>(b.x1 - b.x0) / static_cast<double>(s_.grid_)) *
                         (static_cast<double>(b.y1 - b.y0) / static_cast<double>(s_.grid_));
    if (cells > kMaxRasterCells) Fail("rooms", "the floor is too large for its grid");
    s_.bounds_ = b;
  }

  // Rasterises the floor on the grid and emits its outline as maximal straight pieces.
  void TraceWalls() {
    const float g = s_.grid_;
    const Rect b = s_.bounds_;
    const int nx = static_cast<int>(std::lround((b.x1 - b.x0) / g));
    const int ny = static_cast<int>(std::lround((b.y1 - b.y0) / g));
    // One byte per cell, row by row, with cell (i, j) at j * nx + i. Overlapping rectangles write
    // 1 again rather than adding up, so no wall arises between floor pieces that overlap or share
    // an edge.
    std::vector<char> floor(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), 0);
    auto cells = [&](float lo, float origin, int n) {
      // Rounded rather than truncated, because a quotient of 2.9999998 must count as 3. The clamp
      // keeps the result within the raster.
      return std::clamp(static_cast<int>(std::lround((lo - origin) / g)), 0, n);
    };
    auto fill = [&](const Rect& r) {
      const int i0 = cells(r.x0, b.x0, nx), i1 = cells(r.x1, b.x0, nx);
      const int j0 = cells(r.y0, b.y0, ny), j1 = cells(r.y1, b.y0, ny);
      for (int j = j0; j < j1; ++j) {
        std::fill_n(floor.begin() + static_cast<std::ptrdiff_t>(j) * nx + i0, i1 - i0, 1);
      }
    };
    for (const Room& r : s_.rooms_) fill(r.rect);
    for (const Corridor& c : s_.corridors_) fill(c.rect);
    auto at = [&](int i, int j) -> int {
      // Cells beyond the raster count as no floor, which gives the outer border its walls and lets
      // the scans ask for row −1 and row ny.
      if (i < 0 || j < 0 || i >= nx || j >= ny) return 0;
      return floor[static_cast<std::size_t>(j) * nx + i];
    };
    auto x = [&](int i) { return b.x0 + static_cast<float>(i) * g; };
    auto y = [&](int j) { return b.y0 + static_cast<float>(j) * g; };
    // side: +1 floor above (or right of) the line, -1 below (or left), 0 no wall.
    for (int j = 0; j <= ny; ++j) {
      int i = 0;
      while (i < nx) {
        // Take a lone room from (0, 0) to (4, 2) on a 0.5 grid, so nx is 8 and ny is 4. On line j
        // = 0 side is +1 for i = 0 to 7, giving one piece from (0, 0) to (4, 0). On line j = 4 it
        // is −1, giving (4, 2) to (0, 2), and the lines between give nothing.
        const int side = at(i, j) - at(i, j - 1);
        if (side == 0) {
          ++i;
          continue;
        }
        int end = i + 1;
        while (end < nx && at(end, j) - at(end, j - 1) == side) ++end;
        // The ends are ordered so that the floor lies to the left when going from the first to the
        // second, here and in the vertical pass. The outline of a lone room thus runs
        // counterclockwise.
        if (side > 0) {
          s_.walls_.push_back({{x(i), y(j)}, {x(end), y(j)}});
        } else {
          s_.walls_.push_back({{x(end), y(j)}, {x(i), y(j)}});
        }
        i = end;
      }
    }
    for (int i = 0; i <= nx; ++i) {
      int j = 0;
      while (j < ny) {
        // The same scan along vertical lines. A run also ends where side flips from +1 to −1, so a
        // piece has its floor on one side for its whole length.
        const int side = at(i, j) - at(i - 1, j);
        if (side == 0) {
          ++j;
          continue;
        }
        int end = j + 1;
        while (end < ny && at(i, end) - at(i - 1, end) == side) ++end;
        if (side > 0) {
          s_.walls_.push_back({{x(i), y(end)}, {x(i), y(j)}});
        } else {
          s_.walls_.push_back({{x(i), y(j)}, {x(i), y(end)}});
        }
        j = end;
      }
    }
  }

  void CheckWallCount() const {
    // The corridor cap alone does not ensure this: 128 corridors across and 128 upwards, with gaps
    // between them, can enclose 127 × 127 = 16129 holes of four walls each.
    if (s_.walls_.size() > kMaxWalls) Fail("corridors", "the floor outline has too many pieces");
  }

  void ParseObstacles(const Json& root) {
    std::set<std::string> names;
    const Json& obstacles = Array(root, "", "obstacles", 0);
    for (std::size_t i = 0; i < obstacles.size(); ++i) {
      const std::string p = Index("obstacles", i);
      CheckKeys(obstacles[i], p, {"name", "rect"});
      Obstacle o{Name(Field(obstacles[i], p, "name"), p + ".name"),
                 Box(Field(obstacles[i], p, "rect"), p + ".rect")};
      Unique(names, o.name, p + ".name");
      // Only the centre must be on the floor, so an obstacle may reach into or through a wall.
      if (!s_.IsFloor(o.rect.Center())) Fail(p + ".rect", "does not stand on the floor");
      s_.obstacles_.push_back(std::move(o));
    }
  }

  void ParseDoors(const Json& root) {
    std::set<std::string> rooms;
    const Json& doors = Array(root, "", "doors", 0, 64);
    for (std::size_t i = 0; i < doors.size(); ++i) {
      const std::string p = Index("doors", i);
      CheckKeys(doors[i], p, {"room", "boxes"});
      DoorSet set{RoomRef(Field(doors[i], p, "room"), p + ".room").name, {}};
      // One set per room, so FindDoorSet has a single possible match; several doors of a room go
      // into the boxes of its one entry.
      Unique(rooms, set.room, p + ".room");
      const Json& boxes = Array(doors[i], p, "boxes", 1, 16);
      for (std::size_t k = 0; k < boxes.size(); ++k) {
        set.boxes.push_back(Box(boxes[k], Index(p + ".boxes", k)));
        if (!s_.IsFloor(set.boxes.back().Center())) {
          Fail(Index(p + ".boxes", k), "does not stand on the floor");
        }
      }
      s_.doors_.push_back(std::move(set));
    }
    const Json& blockers = Array(root, "", "lobbyBlockers", 0, 64);
    for (std::size_t i = 0; i < blockers.size(); ++i) {
      // Unlike door boxes, blockers need not stand on the floor; only their corners are checked.
      s_.lobbyBlockers_.push_back(Box(blockers[i], Index("lobbyBlockers", i)));
    }
  }

  void ParseTriggers(const Json& root) {
    std::set<std::string> names;
    const Json& triggers = Array(root, "", "roomTriggers", 0);
    for (std::size_t i = 0; i < triggers.size(); ++i) {
      const std::string p = Index("roomTriggers", i);
      CheckKeys(triggers[i], p, {"name", "room", "rect"});
      RoomTrigger t{Name(Field(triggers[i], p, "name"), p + ".name"),
                    RoomRef(Field(triggers[i], p, "room"), p + ".room").name,
                    Box(Field(triggers[i], p, "rect"), p + ".rect")};
      // rfind with position 0 can match only at the start, so this is a prefix test that respects
      // case: "Door1" passes, "BackDoor" does not.
      if (t.name.rfind("Door", 0) != 0) Fail(p + ".name", "must begin with \"Door\"");
      Unique(names, t.name, p + ".name");
      // The centre alone is tested, so a trigger may stick out of its room, for instance across a
      // doorway.
      InRoom(t.rect.Center(), *s_.FindRoom(t.room), p + ".rect");
      s_.roomTriggers_.push_back(std::move(t));
    }
  }

  void ParseVents(const Json& root) {
    if (root.contains("sensorReach")) {
      s_.sensorReach_ = Number(root["sensorReach"], "sensorReach", 0.1, 10.0);
    }
    if (root.contains("ventReach")) {
      s_.ventReach_ = Number(root["ventReach"], "ventReach", 0.1, 10.0);
    }
    const Json& vents = Array(root, "", "vents", 0, 64);
    // Sorted by number, so the file may list vents in any order while vents_ ends up in number
    // order, as FindVent requires.
    std::map<int, Vent> byNumber;
    for (std::size_t i = 0; i < vents.size(); ++i) {
      const std::string p = Index("vents", i);
      CheckKeys(vents[i], p, {"number", "group", "room", "pos"});
      Vent v;
      v.number = Integer(Field(vents[i], p, "number"), p + ".number", 1, 64);
      v.group = Integer(Field(vents[i], p, "group"), p + ".group", 1, 64);
      const Room& room = RoomRef(Field(vents[i], p, "room"), p + ".room");
      v.room = room.name;
      v.pos = Point(Field(vents[i], p, "pos"), p + ".pos");
      InRoom(v.pos, room, p + ".pos");
      Standable(v.pos, p + ".pos");
      if (!byNumber.emplace(v.number, v).second) {
        Fail(p + ".number", "duplicate vent " + std::to_string(v.number));
      }
    }
    int expected = 1;
    for (auto& [number, vent] : byNumber) {
      // Numbers 1, 2, 4 fail at the third vent, where 3 is expected. Passing means vent n sits at
      // index n − 1.
      if (number != expected)
        Fail("vents", "vent numbers must run 1.." + std::to_string(vents.size()));
      ++expected;
      s_.vents_.push_back(vent);
    }
    // The pointers refer into vents_, so the groups may be built only after its last push_back.
    std::map<int, std::vector<const Vent*>> groups;
    for (const Vent& v : s_.vents_) groups[v.group].push_back(&v);
    for (auto& [group, members] : groups) {
      const std::string p = "vents: group " + std::to_string(group);
      // Together with the room check below, this means that each vent leads to at least one vent
      // in another room.
      if (members.size() < 2) Fail(p, "a group needs at least two vents");
      std::set<std::string> rooms;
      for (const Vent* v : members) {
        if (!rooms.insert(v->room).second) Fail(p, "has two vents in room " + v->room);
      }
    }
  }

  void ParseTaskStations(const Json& root) {
    const Json& stations = Array(root, "", "taskStations", 0, 127);
    // These IDs need only be unique, unlike vent numbers. GameConfig::CheckAgainst reports gaps as
    // tasks without a station.
    std::set<int> ids;
    for (std::size_t i = 0; i < stations.size(); ++i) {
      const std::string p = Index("taskStations", i);
      CheckKeys(stations[i], p, {"id", "room", "pos", "fixes"});
      TaskStation t;
      t.id = Integer(Field(stations[i], p, "id"), p + ".id", 1, 127);
      if (!ids.insert(t.id).second)
        Fail(p + ".id", "duplicate task station " + std::to_string(t.id));
      const Room& room = RoomRef(Field(stations[i], p, "room"), p + ".room");
      t.room = room.name;
      t.pos = Point(Field(stations[i], p, "pos"), p + ".pos");
      InRoom(t.pos, room, p + ".pos");
      Standable(t.pos, p + ".pos");
      // Taken as plain text, since the sabotage records are not known here; CheckAgainst compares
      // it with them later. Left empty, it marks a station that fixes nothing.
      if (stations[i].contains("fixes")) t.fixes = Name(stations[i]["fixes"], p + ".fixes");
      s_.taskStations_.push_back(std::move(t));
    }
    if (root.contains("taskReach"))
      s_.taskReach_ = Number(root["taskReach"], "taskReach", 0.1, 10.0);
  }

  void ParseObjects(const Json& root) {
    std::set<std::string> names;
    const Json& objects = Array(root, "", "objects", 0, 64);
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const std::string p = Index("objects", i);
      CheckKeys(objects[i], p, {"name", "room", "pos", "reach"});
      UsableObject o;
      o.name = Name(Field(objects[i], p, "name"), p + ".name");
      Unique(names, o.name, p + ".name");
      const Room& room = RoomRef(Field(objects[i], p, "room"), p + ".room");
      o.room = room.name;
      o.pos = Point(Field(objects[i], p, "pos"), p + ".pos");
      // Unlike a vent or task station, an object may sit where a player cannot stand, such as
      // close to a wall.
      InRoom(o.pos, room, p + ".pos");
      o.reach = Number(Field(objects[i], p, "reach"), p + ".reach", 0.1, 10.0);
      s_.objects_.push_back(std::move(o));
    }
  }

  void ParseCameras(const Json& root) {
    const Json& cameras = Array(root, "", "cameras", 0, 16);
    std::map<int, SecurityCamera> byNumber;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
      const std::string p = Index("cameras", i);
      CheckKeys(cameras[i], p, {"number", "pos", "view"});
      SecurityCamera c;
      c.number = Integer(Field(cameras[i], p, "number"), p + ".number", 1, 16);
      c.pos = Point(Field(cameras[i], p, "pos"), p + ".pos");
      // Only the outer box counts, so a camera may hang off the floor, and its view may extend
      // past the station.
      if (!s_.bounds_.Contains(c.pos)) Fail(p + ".pos", "lies outside the station");
      c.view = Box(Field(cameras[i], p, "view"), p + ".view");
      if (!byNumber.emplace(c.number, c).second) {
        Fail(p + ".number", "duplicate camera " + std::to_string(c.number));
      }
    }
    int expected = 1;
    for (auto& [number, camera] : byNumber) {
      // Same rule as for vents: cameras_ ends up sorted, with camera n at index n − 1.
      if (number != expected)
        Fail("cameras", "camera numbers must run 1.." + std::to_string(cameras.size()));
      ++expected;
      s_.cameras_.push_back(camera);
    }
  }

  void ParseSpawns(const Json& root) {
    // At least one is required because MovementWorld falls back to the first spawn when it has
    // more players than spawns.
    const Json& spawns = Array(root, "", "spawns", 1, 64);
    for (std::size_t i = 0; i < spawns.size(); ++i) {
      const Vec2 p = Point(spawns[i], Index("spawns", i));
      Standable(p, Index("spawns", i));
      s_.spawns_.push_back(p);
    }
  }

  void ParseMap(const Json& root) {
    const Json& m = Field(root, "", "map");
    CheckKeys(m, "map", {"offset", "scale", "size"});
    s_.map_.offset = Point(Field(m, "map", "offset"), "map.offset");
    s_.map_.scale = Point(Field(m, "map", "scale"), "map.scale");
    s_.map_.size = Point(Field(m, "map", "size"), "map.size");
    // A scale may be negative, unlike a size.
    if (s_.map_.scale.x == 0.0f || s_.map_.scale.y == 0.0f) Fail("map.scale", "must not be 0");
    if (s_.map_.size.x <= 0.0f || s_.map_.size.y <= 0.0f) Fail("map.size", "must be positive");
  }

  void ParseWaypoints(const Json& root) {
    const Json& waypoints = Array(root, "", "waypoints", 1);
    // Maps a name to its position in waypoints_, which is the form in which edges are stored.
    std::map<std::string, int> index;
    for (std::size_t i = 0; i < waypoints.size(); ++i) {
      const std::string p = Index("waypoints", i);
      CheckKeys(waypoints[i], p, {"name", "pos"});
      Waypoint w{Name(Field(waypoints[i], p, "name"), p + ".name"),
                 Point(Field(waypoints[i], p, "pos"), p + ".pos")};
      if (!index.emplace(w.name, static_cast<int>(i)).second) {
        Fail(p + ".name", "duplicate name \"" + w.name + "\"");
      }
      Standable(w.pos, p + ".pos");
      s_.waypoints_.push_back(std::move(w));
    }
    const Json& edges = Array(root, "", "edges", 0, kMaxEdges);
    std::set<std::pair<int, int>> seen;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const std::string p = Index("edges", i);
      if (!edges[i].is_array() || edges[i].size() != 2) Fail(p, "expected [from, to]");
      int ends[2];
      for (int k = 0; k < 2; ++k) {
        const std::string name = Name(edges[i][static_cast<std::size_t>(k)], Index(p, k));
        auto it = index.find(name);
        if (it == index.end()) Fail(Index(p, k), "no waypoint named \"" + name + "\"");
        ends[k] = it->second;
      }
      if (ends[0] == ends[1]) Fail(p, "an edge needs two different waypoints");
      // Keyed with the smaller index first, so direction does not matter: [5, 2] and [2, 5] both
      // become {2, 5}, and the second is refused.
      if (!seen.insert({std::min(ends[0], ends[1]), std::max(ends[0], ends[1])}).second) {
        Fail(p, "duplicate edge");
      }
      const Vec2 a = s_.waypoints_[static_cast<std::size_t>(ends[0])].pos;
      const Vec2 b = s_.waypoints_[static_cast<std::size_t>(ends[1])].pos;
      // Doors are ignored here, so an edge may lead through a doorway; MovementWorld::IsPathOpen
      // tests shut doors during play.
      if (!s_.IsSegmentWalkable(a, b, Station::kPlayerRadius)) {
        Fail(p, "the straight way between its waypoints is blocked");
      }
      s_.edges_.push_back({ends[0], ends[1]});
    }
    CheckConnected();
  }

  // Walks the graph depth first from waypoint 0, following edges both ways, and names the first
  // waypoint it did not reach. A single waypoint without edges passes.
  void CheckConnected() {
    const std::size_t n = s_.waypoints_.size();
    if (n == 0) return;
    std::vector<std::vector<int>> adj(n);
    for (const WaypointEdge& e : s_.edges_) {
      adj[static_cast<std::size_t>(e.a)].push_back(e.b);
      adj[static_cast<std::size_t>(e.b)].push_back(e.a);
    }
    std::vector<char> seen(n, 0);
    std::vector<int> todo{0};
    seen[0] = 1;
    while (!todo.empty()) {
      const int v = todo.back();
      todo.pop_back();
      for (int w : adj[static_cast<std::size_t>(v)]) {
        if (!seen[static_cast<std::size_t>(w)]) {
          // Marked when pushed rather than when popped, so a waypoint enters the list once even if
          // the graph has cycles.
          seen[static_cast<std::size_t>(w)] = 1;
          todo.push_back(w);
        }
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!seen[i]) Fail("edges", "waypoint " + s_.waypoints_[i].name + " cannot be reached");
    }
  }

  Station& s_;
};

StationLoad Station::Parse(std::string_view text) {
  StationLoad out;
  if (text.size() > kMaxFileBytes) {
    out.error = "station: file larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return out;
  }
  try {
    // The last two arguments make syntax errors throw and let the file contain comments.
    const Json root = Json::parse(text.begin(), text.end(), nullptr, true, true);
    Station s;
    StationParser(s).Run(root);
    out.station = std::move(s);
  } catch (const ParseError& e) {
    out.error = e.message;
  } catch (const Json::exception& e) {
    // Covers syntax errors from the parse and any error the library raises while Run reads values.
    out.error = std::string("station: ") + e.what();
  }
  return out;
}

StationLoad Station::LoadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, path.string() + ": cannot open"};
  std::string text;
  char buf[65536];
  // A short final read fails but still reports its bytes through gcount; without that test the
  // tail of the file would be lost.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) {
      return {std::nullopt,
              path.string() + ": larger than " + std::to_string(kMaxFileBytes) + " bytes"};
    }
  }
  StationLoad load = Parse(text);
  // Parse does not know where the text came from, so the file name is put in front of its message
  // here.
  if (!load.station) load.error = path.filename().string() + ": " + load.error;
  return load;
}

const Room* Station::FindRoom(std::string_view name) const {
  for (const Room& r : rooms_) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// Gives nullptr for a point that lies only in a corridor, as well as for one off the floor.
const Room* Station::RoomAt(Vec2 p) const {
  for (const Room& r : rooms_) {
    if (r.rect.Contains(p)) return &r;
  }
  return nullptr;
}

const DoorSet* Station::FindDoorSet(std::string_view room) const {
  for (const DoorSet& d : doors_) {
    if (d.room == room) return &d;
  }
  return nullptr;
}

// Strips the prefix and matches the rest against the door sets without regard to case, so
// "Door-Jack-engine" finds the set of room "Engine". The prefix itself must match exactly. A name
// shorter than the prefix is simply a mismatch, because substr shortens its count.
const DoorSet* Station::DoorSetForJam(std::string_view sabotageName) const {
  constexpr std::string_view kPrefix = "Door-Jack-";
  if (sabotageName.substr(0, kPrefix.size()) != kPrefix) return nullptr;
  const std::string_view room = sabotageName.substr(kPrefix.size());
  for (const DoorSet& d : doors_) {
    if (IEquals(d.room, room)) return &d;
  }
  return nullptr;
}

const TaskStation* Station::FindTaskStation(int id) const {
  for (const TaskStation& t : taskStations_) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

const UsableObject* Station::FindObject(std::string_view name) const {
  for (const UsableObject& o : objects_) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

const Vent* Station::FindVent(int number) const {
  if (number < 1 || number > static_cast<int>(vents_.size())) return nullptr;
  // Direct indexing works because ParseVents stores the vents sorted and numbered without gaps.
  return &vents_[static_cast<std::size_t>(number - 1)];
}

// The result ascends because vents_ is sorted: with vents 1, 3 and 4 in one group, number 3 gives
// {1, 4}. An unknown number gives an empty list.
std::vector<int> Station::VentDestinations(int number) const {
  std::vector<int> out;
  const Vent* from = FindVent(number);
  if (from == nullptr) return out;
  for (const Vent& v : vents_) {
    if (v.group == from->group && v.number != number) out.push_back(v.number);
  }
  return out;
}

bool Station::IsFloor(Vec2 p) const {
  for (const Room& r : rooms_) {
    if (r.rect.Contains(p)) return true;
  }
  for (const Corridor& c : corridors_) {
    if (c.rect.Contains(p)) return true;
  }
  return false;
}

bool Station::IsWalkable(Vec2 p, float radius) const {
  // Distance alone is not enough: a point far outside the station is near no wall and would pass
  // the loops below.
  if (!IsFloor(p)) return false;
  for (const Segment& w : walls_) {
    // A distance of exactly radius is still accepted.
    if (DistanceToSegment(p, w) < radius) return false;
  }
  for (const Obstacle& o : obstacles_) {
    if (o.rect.DistanceTo(p) < radius) return false;
  }
  return true;
}

bool Station::IsSegmentWalkable(Vec2 a, Vec2 b, float radius) const {
  // The floor is closed by its walls, so a disc that starts on it and touches no wall on
  // the way stays on it.
  if (!IsWalkable(a, radius)) return false;
  const Segment path{a, b};
  for (const Segment& w : walls_) {
    if (SegmentDistance(path, w) < radius) return false;
  }
  for (const Obstacle& o : obstacles_) {
    if (SegmentHitsRect(a, b, o.rect)) return false;
    const Rect& r = o.rect;
    // Measuring to the sides instead of inflating the rectangle rounds the corners. With a radius
    // of 0.5, a path may pass 0.5 from a corner diagonally, where an inflated box would reach out
    // about 0.71.
    const Segment sides[4] = {{{r.x0, r.y0}, {r.x1, r.y0}},
                              {{r.x1, r.y0}, {r.x1, r.y1}},
                              {{r.x1, r.y1}, {r.x0, r.y1}},
                              {{r.x0, r.y1}, {r.x0, r.y0}}};
    for (const Segment& side : sides) {
      if (SegmentDistance(path, side) < radius) return false;
    }
  }
  return true;
}

}  // namespace skarvel::sim
