// skarvel-server: the local router and game server as a program of its own.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>

#include "server/LocalServer.h"

// Settings build up in layers: the defaults in config, then the --settings file, then the flags
// given on the command line, each overriding the one before. The exit code is 2 for bad settings,
// 1 when the server cannot start and 0 after a stop signal; argument errors leave with CLI11's own
// code.
int main(int argc, char** argv) {
  CLI::App app{"Skarvel local server: router (WebSocket) and game server (netcode.io over UDP)"};
  server::LocalServerConfig config;
  // Stays empty unless --seed is given, so that "no seed" remains distinct from every seed value,
  // 0 included.
  config.seed.reset();
  std::uint64_t seed = 0;
  // The option works in hours while the config holds seconds, so the default is divided here for
  // the help text and multiplied back after parsing: 1.5 hours become 5400 seconds.
  double idleHours = config.accountIdleSeconds / 3600.0;
  std::string settingsFile;
  // -1 means "not given". The range checks below start at 0 or 1, so the command line can never
  // produce it.
  int numImposters = -1, maxPlayers = -1, minPlayers = -1, startTime = -1, speed = -1;
  app.add_option("--bind", config.bindAddress,
                 "Address to bind both servers to, IPv4 or IPv6 (0.0.0.0 or :: for every "
                 "address, so that other machines on the network can join)")
      ->capture_default_str();
  app.add_option("--public-address", config.publicAddress,
                 "Game server address the connect tokens name, IPv4 or IPv6 with an optional "
                 "port (default: the address each client's router connection reached)");
  app.add_option("--router-port", config.routerPort, "Router WebSocket port (0: any free port)")
      ->capture_default_str();
  app.add_option("--router-path", config.routerPath, "Router WebSocket path")
      ->capture_default_str();
  app.add_option("--game-port", config.gamePort, "Game server UDP port (0: any free port)")
      ->capture_default_str();
  app.add_option(
         "--settings", settingsFile,
         "JSON file of room settings: the OnlineGameSettings names, plus TasksPerPlayer, "
         "TimeToVote, VotingTime, BannerSeconds, EjectionSeconds, EndScreenSeconds, "
         "BotMeetings, BotSabotage and BotRepairs (0 or 1), AssignedTasks (list of task IDs)")
      ->check(CLI::ExistingFile);
  app.add_option("--imposters", numImposters, "Imposters per match")->check(CLI::Range(0, 11));
  app.add_option("--max-players", maxPlayers, "Room size")->check(CLI::Range(1, 12));
  app.add_option("--min-players", minPlayers, "Players needed to start")->check(CLI::Range(0, 12));
  app.add_option("--start-time", startTime, "Seconds a startable room waits before the start")
      ->check(CLI::Range(0, 255));
  app.add_option("--speed", speed, "Movement speed, world units per second")
      ->check(CLI::Range(0, 30));
  app.add_option("--bots", config.bots,
                 "Bots every new room starts with; such a room also fills up with bots when "
                 "IdealWaitTimeInSeconds pass without a join or departure")
      ->check(CLI::Range(0, 11))
      ->capture_default_str();
  // -1 again marks the flag as absent, because 0 is a meaningful choice here: it gives the seat up
  // at once.
  int rejoinGrace = -1;
  app.add_option("--rejoin-grace", rejoinGrace,
                 "Seconds a player whose connection drops during a match keeps its seat to come "
                 "back to (0: the seat is given up at once; default 60)")
      ->check(CLI::Range(0, 255));
  auto* seedOption = app.add_option(
      "--seed", seed,
      "Seed of roles, tasks, bots and generated names, for repeatable runs (default: random)");
  app.add_option("--max-rooms", config.maxRooms,
                 "Rooms open at once; further new-game requests get a server error")
      ->check(CLI::Range(1, 4096))
      ->capture_default_str();
  app.add_option("--account-idle-hours", idleHours,
                 "Forget an account no client has used for this many hours (0: never)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_option("--min-build", config.minimumBuild,
                 "Clients with an older build version are told to update");
  app.add_option("--station", config.stationFile, "Station file (default: the shipped one)");
  app.add_option("--announce-port", config.announcePort,
                 "Announce the rooms waiting for players once a second on this UDP port of the "
                 "local network (IPv4 --bind only; the clients listen on 47777 unless their "
                 "--lan-port says otherwise; 0: no announcements)")
      ->capture_default_str();
  app.add_option("--announce-name", config.announceName,
                 "Name the announcements carry (printable ASCII, at most 24 characters)")
      ->check([](const std::string& v) {
        // CLI11 takes an empty string from a check as success and any other as the error text.
        // Bytes from 0x80 up fail whether char is signed (they are negative, below 0x20) or
        // unsigned (they are above 0x7E).
        return v.size() <= 24 && std::all_of(v.begin(), v.end(),
                                             [](char c) { return c >= 0x20 && c <= 0x7E; })
                   ? std::string()
                   : std::string("printable ASCII, at most 24 characters");
      });
  // The macro returns from main on a parse error and also for --help, so nothing below runs in
  // those cases.
  CLI11_PARSE(app, argc, argv);
  // Asks whether the option appeared rather than looking at its value, so --seed 0 counts as a
  // real seed.
  if (seedOption->count() > 0) config.seed = seed;
  config.accountIdleSeconds = idleHours * 3600.0;

  // Must come before the flags are applied below: the loaded settings replace config.settings as a
  // whole and would wipe out what the flags had set.
  if (!settingsFile.empty()) {
    std::string error;
    const auto loaded = server::MatchSettings::LoadFile(settingsFile, error, config.settings);
    if (!loaded) {
      std::fprintf(stderr, "settings: %s\n", error.c_str());
      return 2;
    }
    config.settings = *loaded;
  }
  // Writes only values that were given. With 2 imposters in the file, --imposters 3 makes it 3,
  // --imposters 0 makes it 0, and no flag leaves 2. The cast loses nothing, since the option
  // ranges end at 255 or lower.
  const auto set = [](int value, std::uint8_t& field) {
    if (value >= 0) field = static_cast<std::uint8_t>(value);
  };
  set(numImposters, config.settings.numImposters);
  set(maxPlayers, config.settings.maxPlayers);
  set(minPlayers, config.settings.minPlayers);
  set(startTime, config.settings.startTimeInSeconds);
  set(speed, config.settings.movementSpeed);
  set(rejoinGrace, config.settings.rejoinGraceSeconds);
  // Checks the merged result of file and flags, before any server exists. A non-empty string is
  // the reason to refuse.
  if (const std::string error = config.settings.Check(); !error.empty()) {
    std::fprintf(stderr, "settings: %s\n", error.c_str());
    return 2;
  }

  // SIGINT and SIGTERM are taken by sigwait below: blocked here, before the server's threads
  // start, so that every thread inherits the mask and none is interrupted by them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  server::LocalServer local;
  std::string error;
  if (!local.Start(config, error)) {
    std::fprintf(stderr, "skarvel-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("router %s, game server udp port %u\n", local.RouterUrl().c_str(),
              static_cast<unsigned>(local.GamePort()));
  // Output to a pipe or file is buffered, and this thread sleeps next; without the flush a reader
  // waiting for the address and port would see nothing until exit.
  std::fflush(stdout);
  // The main thread sleeps until asked to stop; the server's own thread does the work.
  int received = 0;
  // sigwait returns 0 once it has taken one of the two signals and an error number otherwise, so
  // the loop goes on until a signal has really arrived.
  while (sigwait(&stopSignals, &received) != 0) {
  }
  local.Stop();
  return 0;
}
