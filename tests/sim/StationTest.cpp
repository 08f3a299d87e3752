/*
 * Checks the shipped station data against what the game looks up in it, then checks that damaged
 * station files are refused. The content tests share the one Station returned by TestStation() and
 * only read it, so they can run in any order. The malformed cases are rows of a table: a row
 * either supplies a whole document or changes one value in a fresh copy of the shipped JSON, and
 * Station::Parse must then give no station and an error containing the expected text. Moving
 * things in the station file can therefore break both the content checks and the rows that address
 * values by index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "TestStation.h"
#include "sim/Station.h"

namespace skarvel::sim {
namespace {

using test::TestStation;

TEST(StationContent, RoomsTheGameLooksUpExist) {
  const Station& s = TestStation();
  for (const char* room : {"Lobby", "ControlRoom", "Security", "Armory", "Coolant", "Electrical"}) {
    EXPECT_NE(s.FindRoom(room), nullptr) << room;
  }
  // A lower bound, so adding rooms does not break the test.
  EXPECT_GE(s.Rooms().size(), 9u);
}

TEST(StationContent, EveryRoomHasAnEntryTriggerAndATaskStation) {
  const Station& s = TestStation();
  for (const Room& room : s.Rooms()) {
    const auto triggers = std::count_if(s.RoomTriggers().begin(), s.RoomTriggers().end(),
                                        [&](const RoomTrigger& t) { return t.room == room.name; });
    const auto stations = std::count_if(s.TaskStations().begin(), s.TaskStations().end(),
                                        [&](const TaskStation& t) { return t.room == room.name; });
    EXPECT_GE(triggers, 1) << room.name;
    EXPECT_GE(stations, 1) << room.name;
  }
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the name begins with "Door".
  for (const RoomTrigger& t : s.RoomTriggers()) EXPECT_EQ(t.name.rfind("Door", 0), 0u) << t.name;
}

TEST(StationContent, UsableObjectsSitInTheirRooms) {
  struct Case {
    const char* object;
    const char* room;
  };
  const Case cases[] = {{"EmergencyButton", "Lobby"},
                        {"Wardrobe", "Lobby"},
                        {"HighTechRadar", "ControlRoom"},
                        {"CameraScreen", "Security"}};
  const Station& s = TestStation();
  for (const Case& c : cases) {
    const UsableObject* o = s.FindObject(c.object);
    // ASSERT rather than EXPECT, because the pointer is dereferenced below.
    ASSERT_NE(o, nullptr) << c.object;
    // The room is checked twice: as the object's own field and by where its position falls, so the
    // two cannot drift apart.
    EXPECT_EQ(o->room, c.room) << c.object;
    EXPECT_EQ(s.RoomAt(o->pos)->name, c.room) << c.object;
  }
}

TEST(StationContent, EveryDoorJamShutsTheDoorsOfItsRoom) {
  struct Case {
    const char* sabotage;
    const char* room;
  };
  // The jam names are matched as spelled: "Door-Jack-electrical" has a small e although its room
  // is "Electrical", so cutting off the prefix would not give the room name.
  const Case cases[] = {{"Door-Jack-Security", "Security"},
                        {"Door-Jack-Armory", "Armory"},
                        {"Door-Jack-electrical", "Electrical"},
                        {"Door-Jack-Lobby", "Lobby"},
                        {"Door-Jack-Coolant", "Coolant"}};
  const Station& s = TestStation();
  for (const Case& c : cases) {
    const DoorSet* doors = s.DoorSetForJam(c.sabotage);
    ASSERT_NE(doors, nullptr) << c.sabotage;
    EXPECT_EQ(doors->room, c.room);
    // One door per doorway: as many doors as the room has entry triggers.
    const auto entries = std::count_if(s.RoomTriggers().begin(), s.RoomTriggers().end(),
                                       [&](const RoomTrigger& t) { return t.room == c.room; });
    EXPECT_EQ(static_cast<long>(doors->boxes.size()), entries) << c.room;
  }
  // A room without a door set and a bare room name without the jam prefix both give null.
  EXPECT_EQ(s.DoorSetForJam("Door-Jack-Reactor"), nullptr);
  EXPECT_EQ(s.DoorSetForJam("Electrical"), nullptr);
}

TEST(StationContent, VentsFormTheSevenGroupsAcrossRooms) {
  // The full expected table, vent to destinations. A vent is not listed among its own
  // destinations, and the vectors are compared in order, so vent 2 must give 1, 3 and not 3, 1.
  const std::map<int, std::vector<int>> connections = {
      {1, {2, 3}}, {2, {1, 3}}, {3, {1, 2}}, {4, {6}},       {5, {7}},       {6, {4}},
      {7, {5}},    {8, {9}},    {9, {8}},    {10, {11, 12}}, {11, {10, 12}}, {12, {10, 11}},
      {13, {14}},  {14, {13}},  {15, {16}},  {16, {15}}};
  const Station& s = TestStation();
  // The exact count catches a vent added to the station but not to the table above.
  ASSERT_EQ(s.Vents().size(), 16u);
  for (const auto& [vent, destinations] : connections) {
    EXPECT_EQ(s.VentDestinations(vent), destinations) << "vent " << vent;
    for (int other : destinations) {
      EXPECT_NE(s.FindVent(vent)->room, s.FindVent(other)->room) << vent << " and " << other;
    }
  }
  // One past the last vent: an unknown number gives an empty list.
  EXPECT_TRUE(s.VentDestinations(17).empty());
}

TEST(StationContent, TwelveSpawnPointsInTheLobbyApartFromEachOther) {
  const Station& s = TestStation();
  ASSERT_EQ(s.Spawns().size(), 12u);
  for (std::size_t i = 0; i < s.Spawns().size(); ++i) {
    EXPECT_EQ(s.RoomAt(s.Spawns()[i])->name, "Lobby");
    // Starting at i + 1 compares each pair once: 12 spawns make 66 pairs. Two radii apart means
    // two players standing there touch at most.
    for (std::size_t k = i + 1; k < s.Spawns().size(); ++k) {
      EXPECT_GE(Distance(s.Spawns()[i], s.Spawns()[k]), 2 * Station::kPlayerRadius);
    }
  }
}

TEST(StationContent, CamerasMapAndBlockers) {
  const Station& s = TestStation();
  ASSERT_EQ(s.Cameras().size(), 4u);
  // Cameras are stored in the order of their numbers, so camera 1 is at index 0.
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(s.Cameras()[static_cast<std::size_t>(n - 1)].number, n);
  EXPECT_FALSE(s.LobbyBlockers().empty());
  const MapTransform& m = s.Map();
  // The map image is centred on the origin: a size of 200 by 100 would span -100..100 and -50..50.
  // Two opposite corners of the station must land inside it.
  const Rect image{-m.size.x / 2, -m.size.y / 2, m.size.x / 2, m.size.y / 2};
  const Rect b = s.Bounds();
  EXPECT_TRUE(image.Contains(m.ToMap({b.x0, b.y0})));
  EXPECT_TRUE(image.Contains(m.ToMap({b.x1, b.y1})));
}

// A bot (or a person) can walk up to everything usable: some waypoint lies within reach.
TEST(StationContent, EveryStationAndObjectIsWithinReachOfAWaypoint) {
  const Station& s = TestStation();
  // Straight-line distance with the reach itself included; walls in between are not considered.
  auto reachable = [&](Vec2 p, float reach) {
    return std::any_of(s.Waypoints().begin(), s.Waypoints().end(),
                       [&](const Waypoint& w) { return Distance(w.pos, p) <= reach; });
  };
  for (const TaskStation& t : s.TaskStations()) {
    EXPECT_TRUE(reachable(t.pos, s.TaskReach())) << t.ObjectName();
  }
  // Each object carries its own reach, while task stations share one value and vents another.
  for (const UsableObject& o : s.Objects()) EXPECT_TRUE(reachable(o.pos, o.reach)) << o.name;
  for (const Vent& v : s.Vents()) {
    EXPECT_TRUE(reachable(v.pos, s.VentReach())) << "vent " << v.number;
  }
}

TEST(StationWalls, OutlineLeavesDoorwaysOpenAndIsClosed) {
  const Station& s = TestStation();
  // Every wall end is shared by exactly one other wall: the outline has no loose ends.
  std::map<std::pair<float, float>, int> ends;
  // Ends are keyed by their exact float coordinates, so walls that meet must store identical
  // values; a tiny difference would count as two loose ends.
  for (const Segment& w : s.Walls()) {
    ++ends[{w.a.x, w.a.y}];
    ++ends[{w.b.x, w.b.y}];
  }
  // An even count also accepts a point where four walls meet, as when two corners touch.
  for (const auto& [p, count] : ends) EXPECT_EQ(count % 2, 0) << p.first << "," << p.second;
  // The middle of a doorway is floor with room for a player; a point in the rock is not.
  EXPECT_TRUE(s.IsWalkable({14, 22}, Station::kPlayerRadius));
  EXPECT_TRUE(s.IsWalkable({31, 30}, Station::kPlayerRadius));
  EXPECT_FALSE(s.IsFloor({18, 30}));
  EXPECT_FALSE(s.IsWalkable({14, 19.9f}, Station::kPlayerRadius));
  EXPECT_FALSE(s.IsWalkable({31, 22}, Station::kPlayerRadius));  // on the lobby table
}

// Malformed station files: each is refused with an error that names the field.
struct BadCase {
  // Also becomes the test's name, so it must be unique and hold only letters, digits and spaces.
  const char* what;
  const char* pointer;  // JSON pointer of the value to replace; "" = whole document
  const char* value;    // replacement JSON, or nullptr to remove the value
  const char* error;    // expected part of the error text
};

class StationRejects : public ::testing::TestWithParam<BadCase> {};

TEST_P(StationRejects, WithAClearError) {
  const BadCase& c = GetParam();
  std::string text;
  // A whole-document row needs a non-null value, since it is copied straight into the text.
  if (std::string(c.pointer).empty()) {
    text = c.value;
  } else {
    // The last argument lets the parser skip comments in the station file; dump() below writes
    // none.
    nlohmann::json doc = nlohmann::json::parse(test::StationText(), nullptr, true, true);
    const nlohmann::json::json_pointer ptr(c.pointer);
    if (c.value == nullptr) {
      // Removal works by key in the parent, so it suits object members, not array elements:
      // "/rooms" erases "rooms" from the root.
      doc[ptr.parent_pointer()].erase(ptr.back());
    } else {
      // Assigning through the pointer creates a member that is not there yet, which is how the
      // "/vnets" row adds an unknown field.
      doc[ptr] = nlohmann::json::parse(c.value);
    }
    text = doc.dump();
  }
  const StationLoad load = Station::Parse(text);
  EXPECT_FALSE(load.station.has_value());
  EXPECT_NE(load.error.find(c.error), std::string::npos) << load.error;
}

// Indices refer to the shipped file. Giving the last of 16 vents number 17 leaves 16 unused, and
// moving it to group 8, beyond the seven in use, leaves it alone there. The huge task id is the
// largest unsigned 64-bit value, which would turn into -1 if narrowed to a signed one before the
// range check.
const BadCase kBadCases[] = {
    {"not json", "", "{ \"rooms\": [", "station: "},
    {"not an object", "", "[1, 2]", "station: expected an object"},
    {"missing rooms", "/rooms", nullptr, "missing field \"rooms\""},
    {"unknown field", "/vnets", "[]", "unknown field \"vnets\""},
    {"short rect", "/rooms/0/rect", "[0, 0, 14]", "rooms[0].rect: expected [x0, y0, x1, y1]"},
    {"inverted rect", "/rooms/0/rect", "[14, 32, 0, 44]", "rooms[0].rect: expected x0 < x1"},
    {"off the grid", "/corridors/0/rect", "[14.2, 36, 22, 40]", "corners must lie on the grid"},
    {"floor too large", "/corridors/0/rect", "[5000, 5000, 5001, 5001]", "too large for its grid"},
    {"huge coordinate", "/rooms/0/rect/0", "1e30", "rooms[0].rect[0]: expected a number in"},
    {"string for number", "/vents/0/number", "\"one\"", "vents[0].number: expected an integer"},
    {"overlapping rooms", "/rooms/1/rect", "[10, 33, 40, 44]",
     "rooms[1].rect: overlaps room Reactor"},
    {"duplicate room", "/rooms/1/name", "\"Reactor\"", "duplicate name \"Reactor\""},
    {"unknown room", "/taskStations/0/room", "\"Bridge\"", "no room named \"Bridge\""},
    {"station outside room", "/taskStations/0/pos", "[31, 38]", "lies outside its room"},
    {"trigger not a door", "/roomTriggers/0/name", "\"EntryLobby\"", "must begin with \"Door\""},
    {"duplicate vent", "/vents/1/number", "1", "duplicate vent 1"},
    {"vent numbers gap", "/vents/15/number", "17", "vent numbers must run 1..16"},
    {"lonely vent group", "/vents/15/group", "8", "a group needs at least two vents"},
    {"task id too big", "/taskStations/0/id", "128", "expected an integer in 1..127"},
    {"task id zero", "/taskStations/0/id", "0",
     "taskStations[0].id: expected an integer in 1..127"},
    {"task id huge", "/taskStations/0/id", "18446744073709551615", "expected an integer in 1..127"},
    {"negative group", "/vents/0/group", "-1", "vents[0].group: expected an integer in 1..64"},
    {"spawn on the table", "/spawns/0", "[31, 22]", "spawns[0]: a player cannot stand here"},
    {"spawn in the rock", "/spawns/0", "[18, 30]", "spawns[0]: a player cannot stand here"},
    {"edge through a wall", "/edges/0", "[\"ReactorNW\", \"ArmoryTask7\"]",
     "edges[0]: the straight way"},
    {"edge to nowhere", "/edges/0/1", "\"Bridge\"", "no waypoint named \"Bridge\""},
    {"graph in pieces", "/edges", "[]", "cannot be reached"},
    {"zero map scale", "/map/scale", "[0, 20]", "map.scale: must not be 0"},
    {"door of unknown room", "/doors/0/room", "\"Bridge\"", "doors[0].room: no room named"},
};

INSTANTIATE_TEST_SUITE_P(Malformed, StationRejects, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& info) {
                           std::string name = info.param.what;
                           // GoogleTest allows no spaces in parameter names: "not json" becomes
                           // "not_json".
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST(StationLoadFile, MissingAndOversizedFilesAreErrorsNotCrashes) {
  EXPECT_NE(Station::LoadFile("/nonexistent/station.json").error.find("cannot open"),
            std::string::npos);
  // One byte over the limit. The text is all blanks, so the error speaks of size only if the
  // length is checked before the JSON is parsed.
  EXPECT_NE(Station::Parse(std::string(Station::kMaxFileBytes + 1, ' ')).error.find("larger"),
            std::string::npos);
}

}  // namespace
}  // namespace skarvel::sim
