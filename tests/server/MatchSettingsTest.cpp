/*
 * Checks which match settings and user identities are accepted and which are refused. The settings
 * tests write each JSON text to a temporary file, load it over default settings and look at both
 * the result and the error text. The identity test works in memory, passing what it encodes
 * straight to the decoder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "server/MatchSettings.h"
#include "server/UserIdentity.h"

namespace server::test {
namespace {

TEST(MatchSettingsFile, ReadsKnownFieldsAndRefusesTheRest) {
  struct Case {
    const char* what;
    const char* text;
    bool ok;
  };
  // The refused values sit close to the limits: 256 is one more than a byte holds, and 4 players
  // with 4 Imposters leave 4 - 4 = 0 Agents.
  const Case cases[] = {
      {"partial file", R"({"MinPlayers": 2, "MovementSpeed": 6})", true},
      {"unknown field", R"({"MinPlayer": 2})", false},
      {"above a byte", R"({"KillCooldownTime": 256})", false},
      {"negative", R"({"MinPlayers": -1})", false},
      {"not a number", R"({"MinPlayers": "2"})", false},
      {"not an object", R"([1, 2])", false},
      {"broken", R"({"MinPlayers": )", false},
      {"minimum above maximum", R"({"MaxPlayers": 4, "MinPlayers": 5})", false},
      {"no Agent left", R"({"MaxPlayers": 4, "NumImposters": 4})", false},
      {"bot repairs not a switch", R"({"BotRepairs": 2})", false},
  };
  // The process ID keeps test processes running at the same time from overwriting each other's
  // file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("skarvel_settings_" + std::to_string(::getpid()) + ".json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The unnamed stream is closed at the end of this statement, so the text is on file before the
    // load; opening it also discards the previous case's text.
    std::ofstream(path) << c.text;
    std::string error;
    const auto settings = MatchSettings::LoadFile(path, error, MatchSettings{});
    EXPECT_EQ(settings.has_value(), c.ok) << error;
    EXPECT_EQ(error.empty(), c.ok);
    // These values belong to the partial file, the one accepted case; MaxPlayers is absent from it
    // and must keep its default.
    if (settings) {
      EXPECT_EQ(settings->minPlayers, 2);
      EXPECT_EQ(settings->movementSpeed, 6);
      EXPECT_EQ(settings->maxPlayers, MatchSettings{}.maxPlayers);
    }
  }
  std::filesystem::remove(path);
}

TEST(MatchSettingsFile, AssignedTasksAreAListOfTaskIds) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::int8_t> tasks;  // empty: refused
  };
  const Case cases[] = {
      {"two tasks", R"({"AssignedTasks": [9, 1]})", {9, 1}},
      {"not a list", R"({"AssignedTasks": 9})", {}},
      {"task 0", R"({"AssignedTasks": [0]})", {}},
      {"above 127", R"({"AssignedTasks": [128]})", {}},
      {"bot switch above 1", R"({"BotMeetings": 2})", {}},
  };
  const auto path = std::filesystem::temp_directory_path() /
                    ("skarvel_assigned_" + std::to_string(::getpid()) + ".json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path) << c.text;
    std::string error;
    const auto settings = MatchSettings::LoadFile(path, error, MatchSettings{});
    ASSERT_EQ(settings.has_value(), !c.tasks.empty()) << error;
    if (settings) {
      EXPECT_EQ(settings->assignedTasks, c.tasks);
    }
  }
  std::filesystem::remove(path);
}

TEST(UserIdentityData, RoundTripsAndRefusesWhatTheRouterNeverWrites) {
  const UserIdentity user{"0123abcd", "Alice", "AB23CD"};
  const auto back = UserIdentity::Decode(user.Encode());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->id, user.id);
  EXPECT_EQ(back->name, user.name);
  EXPECT_EQ(back->roomCode, user.roomCode);

  // Each entry spoils one field of an otherwise valid identity. Encode still runs on it, so the
  // refusal is expected from Decode.
  const UserIdentity bad[] = {{"", "Alice", "AB23CD"},     {"0123", "Al ice", "AB23CD"},
                              {"0123", "Alice", "ab23cd"}, {"0123", "Alice", "AB23C"},
                              {"0123", "Alice", "AB2OCD"}, {"01/../23", "Alice", "AB23CD"}};
  for (const UserIdentity& u : bad) {
    EXPECT_FALSE(UserIdentity::Decode(u.Encode()).has_value()) << u.id << " " << u.name;
  }
  // Filled by hand, bypassing Encode: a first byte of 255 with zeros after it.
  netcode::UserData overlong{};
  overlong[0] = 255;
  EXPECT_FALSE(UserIdentity::Decode(overlong).has_value());
}

}  // namespace
}  // namespace server::test
