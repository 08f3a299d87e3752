// Two people's programs in one match with three bots against the standalone server, bots
// calling meetings and reporting bodies: both headless clients, with the built-in player, go
// through each meeting the same way (banner, discussion in which each sees the other's line,
// vote, the same tally, the same ejection text) and play resumes with the ejected player a ghost
// on both; the match ends on both with the same end screen, by the vote when the vote ejected
// the last Skarvel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProgram.h"

namespace {

// Generous: the clients run under the sanitizers on a small, busy machine.
constexpr auto kStepDeadline = std::chrono::seconds(150);

using child_program::Child;
using child_program::Events;
using child_program::Find;

bool WaitFor(const std::function<bool()>& done) {
  return child_program::WaitFor(done, kStepDeadline);
}

// The events of one meeting, from its "meeting " line to its "meeting-closed".
std::vector<std::string> MeetingLines(const std::vector<std::string>& events, std::size_t at) {
  std::vector<std::string> out;
  for (std::size_t i = at; i < events.size(); ++i) {
    if (events[i].rfind("meeting", 0) == 0 || events[i] == "discussion" || events[i] == "voting" ||
        events[i].rfind("tally ", 0) == 0 || events[i].rfind("ejection ", 0) == 0 ||
        events[i].rfind("chat-seen ", 0) == 0) {
      out.push_back(events[i]);
    }
    if (events[i] == "meeting-closed") break;
  }
  return out;
}

std::string LastWith(const std::vector<std::string>& events, std::string_view start) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (it->rfind(start, 0) == 0) return it->substr(start.size());
  }
  return {};
}

TEST(MeetingMatchTest, BothClientsSeeTheSameMeetingsAndTheSameEnd) {
  const std::string bin = SKARVEL_BINARY_DIR;
  const auto dir =
      std::filesystem::temp_directory_path() / ("skarvel-meeting-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Kills slow enough for bodies to be found and meetings called; short meetings.
  std::ofstream(dir / "settings.json")
      << R"({"KillCooldownTime": 15, "GameStartImposterActionCooldown": 5, "TimeToVote": 6,
      "VotingTime": 12, "EmergencyMeetingWaitTime": 8, "EmergencyMeetingCooldownTime": 8,
      "MaxEmergencyMeetings": 3, "TasksPerPlayer": 3, "EndScreenSeconds": 20,
      "BotMeetings": 1})";
  Child server(bin + "/server/skarvel-server",
               {"--bind",        "127.0.0.1", "--router-port", "0",
                "--game-port",   "0",         "--bots",        "3",
                "--imposters",   "1",         "--max-players", "5",
                "--min-players", "5",         "--start-time",  "2",
                "--seed",        "19",        "--settings",    (dir / "settings.json").string()},
               dir / "server.out");
  ASSERT_TRUE(server.Started());
  std::string url;
  ASSERT_TRUE(WaitFor([&] {
    const auto found = child_program::RouterUrl(server.Output());
    if (found) url = *found;
    return found.has_value();
  })) << server.Output()
      << server.Errors();

  std::vector<std::unique_ptr<Child>> clients;
  for (const char* name : {"a", "b"}) {
    clients.push_back(std::make_unique<Child>(
        bin + "/src/skarvel",
        std::vector<std::string>{"--headless", "--autoplay", "--router", url, "--prefs",
                                 (dir / name / "prefs").string()},
        dir / (std::string(name) + ".out")));
    ASSERT_TRUE(clients.back()->Started());
  }
  std::vector<std::string> a, b;
  const auto refresh = [&] {
    a = Events(clients[0]->Output());
    b = Events(clients[1]->Output());
  };
  const auto dump = [&] {
    return clients[0]->Output() + "\n=== b ===\n" + clients[1]->Output() + "\n=== server ===\n" +
           server.Output();
  };

  // The seed makes a bot the Skarvel: the two people are agents. (With it, a bot reports the
  // first body, the table names the killer and votes it out: the match ends by the vote.)
  ASSERT_TRUE(WaitFor([&] {
    refresh();
    return Find(a, "reveal ") && Find(b, "reveal ");
  })) << dump();
  ASSERT_EQ(a[*Find(a, "reveal ")].rfind("reveal crew", 0), 0u);
  ASSERT_EQ(b[*Find(b, "reveal ")].rfind("reveal crew", 0), 0u);

  // The first meeting, on both, through to its closing.
  ASSERT_TRUE(WaitFor([&] {
    refresh();
    return Find(a, "meeting-closed") && Find(b, "meeting-closed");
  })) << dump();
  const std::vector<std::string> ma = MeetingLines(a, *Find(a, "meeting "));
  const std::vector<std::string> mb = MeetingLines(b, *Find(b, "meeting "));
  const auto without = [](std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& l) { return l.rfind("chat-seen ", 0) == 0; });
    return lines;
  };
  EXPECT_EQ(without(ma), without(mb)) << "the same banner, phases, tally and ejection on both";
  ASSERT_GE(ma.size(), 6u) << dump();
  EXPECT_EQ(ma[1], "discussion");
  EXPECT_TRUE(Find(ma, "voting"));
  EXPECT_TRUE(Find(ma, "tally "));
  EXPECT_TRUE(Find(ma, "ejection "));
  // A living player's line reaches the whole table; a ghost's only the ghosts. (A client that
  // has lost a match plays the next: the number and the kills are those of the meeting's match.)
  const auto deadAt = [](const std::vector<std::string>& events, std::size_t meeting) {
    std::size_t start = 0;
    std::string me;
    for (std::size_t i = 0; i < meeting; ++i) {
      if (events[i].rfind("reveal ", 0) == 0) start = i;
      if (events[i].rfind("me ", 0) == 0) me = events[i].substr(3);
    }
    for (std::size_t i = start; i < meeting; ++i) {
      if (events[i].rfind("kill ", 0) == 0 && events[i].substr(events[i].rfind(' ') + 1) == me) {
        return true;
      }
    }
    return false;
  };
  const auto heard = [](const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
      if (l.rfind("chat-seen Player", 0) == 0 && (l.find(" near the body") != std::string::npos ||
                                                  l.find(" saw nothing") != std::string::npos)) {
        return true;
      }
    }
    return false;
  };
  const bool deadA = deadAt(a, *Find(a, "meeting "));
  const bool deadB = deadAt(b, *Find(b, "meeting "));
  EXPECT_EQ(heard(mb), !deadA || deadB) << "b hears a's line (a dead: " << deadA << ")\n" << dump();
  EXPECT_EQ(heard(ma), !deadB || deadA) << "a hears b's line (b dead: " << deadB << ")\n" << dump();

  // The ejected (if any) is a ghost on both, and play resumes: input comes back.
  const std::string tally = LastWith(ma, "tally ");
  if (tally != "0") {
    ASSERT_TRUE(WaitFor([&] {
      refresh();
      return Find(a, "ejected " + tally) && Find(b, "ejected " + tally);
    }));
    EXPECT_EQ(a[*Find(a, "ejected " + tally)], "ejected " + tally + " ghost");
    EXPECT_EQ(b[*Find(b, "ejected " + tally)], "ejected " + tally + " ghost");
  }

  // The match ends on both with the same end screen.
  ASSERT_TRUE(WaitFor([&] {
    refresh();
    return Find(a, "end-reason ") && Find(b, "end-reason ");
  })) << dump();
  EXPECT_EQ(LastWith(a, "end "), LastWith(b, "end "));
  EXPECT_EQ(LastWith(a, "end-reason "), LastWith(b, "end-reason "));
  // An ejection that took out the last Skarvel ends it by the vote, for the agents.
  std::string lastEjection;
  for (const std::string& l : a) {
    if (l.rfind("ejection ", 0) == 0) lastEjection = l;
  }
  if (lastEjection.find("was a <color=#FF0000>SKARVEL") != std::string::npos) {
    EXPECT_EQ(LastWith(a, "end-reason "), "1") << dump();
    EXPECT_EQ(LastWith(a, "end ").rfind("crew", 0), 0u) << LastWith(a, "end ");
  }
  // What the run went through, for whoever reads the log.
  for (const std::string& l : ma) std::printf("a: %s\n", l.c_str());
  for (const std::string& l : mb) std::printf("b: %s\n", l.c_str());
  std::printf("end: %s (reason %s)\n", LastWith(a, "end ").c_str(),
              LastWith(a, "end-reason ").c_str());
  for (auto& c : clients) EXPECT_EQ(c->Stop(kStepDeadline), 0);
  EXPECT_EQ(server.Stop(kStepDeadline), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
