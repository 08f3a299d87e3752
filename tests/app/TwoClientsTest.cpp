// Two players on one server, as two separate programs: the server with one bot, two headless
// clients with the built-in player. Both must see the same roster, reach the match, get their
// role, walk and see each other walk; when one quits, the rules end the match for the other,
// who sees the end screen and is back in the main menu.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProgram.h"

namespace {

using child_program::Clock;

// Generous: the clients run under the sanitizers on a small, busy machine.
constexpr auto kStepDeadline = std::chrono::seconds(40);

using child_program::Child;
using child_program::Events;
using child_program::Find;

// The text after `start` of the last event starting with it, or empty.
std::string Last(const std::vector<std::string>& events, std::string_view start) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (it->rfind(start, 0) == 0) return it->substr(start.size());
  }
  return {};
}

// Polls until `done` holds or the step's deadline passes.
bool WaitFor(const std::function<bool()>& done) {
  return child_program::WaitFor(done, kStepDeadline);
}

// How far that figure got from where the first "seen <number> x y" line after event `from` put it.
double SeenTravel(const std::vector<std::string>& events, int number, std::size_t from) {
  const std::string start = "seen " + std::to_string(number) + " ";
  std::optional<std::pair<double, double>> first;
  double farthest = 0;
  for (std::size_t i = from; i < events.size(); ++i) {
    if (events[i].rfind(start, 0) != 0) continue;
    double x = 0, y = 0;
    if (std::sscanf(events[i].c_str() + start.size(), "%lf %lf", &x, &y) != 2) continue;
    if (!first) first = {x, y};
    farthest = std::max(farthest, std::hypot(x - first->first, y - first->second));
  }
  return farthest;
}

// How far the own figure got from its first "pos <number> x y" line after event `from`.
double OwnTravel(const std::vector<std::string>& events, std::size_t from) {
  std::optional<std::pair<double, double>> first;
  double farthest = 0;
  for (std::size_t i = from; i < events.size(); ++i) {
    int number = 0;
    double x = 0, y = 0;
    if (std::sscanf(events[i].c_str(), "pos %d %lf %lf", &number, &x, &y) != 3) continue;
    if (!first) first = {x, y};
    farthest = std::max(farthest, std::hypot(x - first->first, y - first->second));
  }
  return farthest;
}

struct Client {
  std::unique_ptr<Child> child;
  std::vector<std::string> events;
  int me = 0;
  void Refresh() { events = Events(child->Output()); }
  std::string Dump() const { return child->Output() + "\n--- stderr ---\n" + child->Errors(); }
};

TEST(TwoClientsTest, SameMatchSeenFromBothSidesUntilOneQuits) {
  const std::string bin = SKARVEL_BINARY_DIR;
  const auto dir =
      std::filesystem::temp_directory_path() / ("skarvel-two-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);

  // Three seats, one of them a bot and one Skarvel: whoever of the two people quits, the rules
  // end the match (the Skarvel left, or the Skarvel now equals the agents). The bot calls no
  // meeting, so nothing stops the walk. The quitter's seat is held for a short rejoin window,
  // after which it is given up.
  std::ofstream(dir / "settings.json") << R"({"BotMeetings": 0, "RejoinGraceSeconds": 3})";
  Child server(bin + "/server/skarvel-server",
               {"--bind",        "127.0.0.1", "--router-port", "0",
                "--game-port",   "0",         "--bots",        "1",
                "--imposters",   "1",         "--max-players", "3",
                "--min-players", "3",         "--start-time",  "2",
                "--seed",        "7",         "--settings",    (dir / "settings.json").string()},
               dir / "server.out");
  ASSERT_TRUE(server.Started());
  std::string url;
  ASSERT_TRUE(WaitFor([&] {
    const auto found = child_program::RouterUrl(server.Output());
    if (found) url = *found;
    return found.has_value();
  })) << server.Output()
      << server.Errors();

  Client a, b;
  for (auto [client, name] : {std::pair{&a, "a"}, std::pair{&b, "b"}}) {
    client->child = std::make_unique<Child>(
        bin + "/src/skarvel",
        std::vector<std::string>{"--headless", "--autoplay", "--router", url, "--prefs",
                                 (dir / name / "prefs").string()},
        dir / (std::string(name) + ".out"));
    ASSERT_TRUE(client->child->Started());
  }
  const auto refresh = [&] {
    a.Refresh();
    b.Refresh();
  };

  // Both in the match scene, and both rosters list the same three players, each other included.
  ASSERT_TRUE(WaitFor([&] {
    refresh();
    const std::string ra = Last(a.events, "roster "), rb = Last(b.events, "roster ");
    return Find(a.events, "scene Game") && Find(b.events, "scene Game") && !ra.empty() &&
           ra == rb && std::count(ra.begin(), ra.end(), ',') == 2;
  })) << a.Dump()
      << "\n=== b ===\n"
      << b.Dump();
  a.me = std::stoi(Last(a.events, "me "));
  b.me = std::stoi(Last(b.events, "me "));
  ASSERT_NE(a.me, b.me);
  const std::string roster = Last(a.events, "roster ");
  EXPECT_NE(roster.find(std::to_string(a.me) + ":"), std::string::npos) << roster;
  EXPECT_NE(roster.find(std::to_string(b.me) + ":"), std::string::npos) << roster;

  // Each gets a role reveal, it closes ("ui-gseuc"), and the own figure takes input again.
  ASSERT_TRUE(WaitFor([&] {
    refresh();
    for (const Client* c : {&a, &b}) {
      const auto reveal = Find(c->events, "reveal ");
      const auto closed = reveal ? Find(c->events, "ui-gseuc", *reveal) : std::nullopt;
      if (!closed || !Find(c->events, "input on", *closed)) return false;
    }
    return true;
  })) << a.Dump()
      << "\n=== b ===\n"
      << b.Dump();
  for (const Client* c : {&a, &b}) {
    const std::string reveal = Last(c->events, "reveal ");
    EXPECT_TRUE(reveal.rfind("crew|There is|1 Skarvel", 0) == 0 ||
                reveal.rfind("imposter|", 0) == 0)
        << reveal;
    // Input goes off when the reveal shows and is back only after it closed.
    const auto shown = Find(c->events, "reveal ");
    const auto off = Find(c->events, "input off", *shown);
    const auto closed = Find(c->events, "ui-gseuc", *shown);
    ASSERT_TRUE(off && closed) << c->Dump();
    EXPECT_LT(*off, *closed) << c->Dump();
    const auto back = Find(c->events, "input on", *off);
    ASSERT_TRUE(back) << c->Dump();
    EXPECT_GT(*back, *closed) << c->Dump();
  }

  // Each sees the other's figure move after the reveal.
  ASSERT_TRUE(WaitFor([&] {
    refresh();
    return SeenTravel(a.events, b.me, *Find(a.events, "ui-gseuc")) > 1.0 &&
           SeenTravel(b.events, a.me, *Find(b.events, "ui-gseuc")) > 1.0;
  })) << a.Dump()
      << "\n=== b ===\n"
      << b.Dump();

  // B quits: A's match ends by the rules, A sees why, taps the end screen and is in the menu.
  const bool bWasSkarvel = Last(b.events, "reveal ").rfind("imposter|", 0) == 0;
  EXPECT_EQ(b.child->Stop(kStepDeadline), 0) << b.Dump();
  std::optional<std::size_t> end;
  ASSERT_TRUE(WaitFor([&] {
    a.Refresh();
    end = Find(a.events, "end ");
    return end && Find(a.events, "scene MainMenu", *end);
  })) << a.Dump();
  EXPECT_EQ(a.events[*end], bWasSkarvel ? "end crew|SKARVEL HAS DISCONNECTED!"
                                        : "end imposter|AGENT HAS DISCONNECTED!")
      << a.Dump();

  EXPECT_EQ(a.child->Stop(kStepDeadline), 0) << a.Dump();
  EXPECT_EQ(server.Stop(kStepDeadline), 0) << server.Errors();
  std::filesystem::remove_all(dir);
}

// The server on one address and a headless client dialling exactly that address: over IPv6
// loopback, and over a second address of a server bound to every address (the token must name
// where the client can reach the game server, and the answers must come from there). The
// client joins the match and walks; when it quits, its clean disconnect leaves no drop line in
// the server's log.
TEST(ServerAddressTest, ClientPlaysThroughTheAddressItDialled) {
  const std::string bin = SKARVEL_BINARY_DIR;
  struct Case {
    const char* name;
    const char* bind;
    const char* host;  // in the router URL
  };
  for (const Case& c :
       {Case{"ipv6-loopback", "::1", "[::1]"}, Case{"second-address", "0.0.0.0", "127.0.0.2"}}) {
    SCOPED_TRACE(c.name);
    const auto dir = std::filesystem::temp_directory_path() /
                     ("skarvel-address-" + std::string(c.name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Child server(bin + "/server/skarvel-server",
                 {"--bind", c.bind, "--router-port", "0", "--game-port", "0", "--bots", "3",
                  "--start-time", "2", "--seed", "11"},
                 dir / "server.out");
    ASSERT_TRUE(server.Started());
    std::string port;
    ASSERT_TRUE(WaitFor([&] {
      const auto found = child_program::RouterUrl(server.Output());
      if (!found) return false;
      const std::string& url = *found;
      const auto colon = url.rfind(':');
      const auto slash = url.find('/', colon);
      port = url.substr(colon + 1, slash - colon - 1);
      return true;
    })) << server.Output()
        << server.Errors();

    Client client;
    client.child = std::make_unique<Child>(
        bin + "/src/skarvel",
        std::vector<std::string>{"--headless", "--autoplay", "--router",
                                 "ws://" + std::string(c.host) + ":" + port + "/ws", "--prefs",
                                 (dir / "prefs").string()},
        dir / "client.out");
    ASSERT_TRUE(client.child->Started());
    ASSERT_TRUE(WaitFor([&] {
      client.Refresh();
      const auto scene = Find(client.events, "scene Game");
      const std::string me = Last(client.events, "me ");
      return scene && !me.empty() && OwnTravel(client.events, *scene) > 1.0;
    })) << client.Dump()
        << "\n=== server ===\n"
        << server.Errors();

    EXPECT_EQ(client.child->Stop(kStepDeadline), 0) << client.Dump();
    // Long enough for the server to read the whole disconnect burst.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(server.Stop(kStepDeadline), 0) << server.Errors();
    EXPECT_EQ(server.Errors().find("unknown sender"), std::string::npos) << server.Errors();
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
