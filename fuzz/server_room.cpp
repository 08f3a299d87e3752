// A room fed arbitrary client messages: the first byte picks the endpoint, the next two the
// sender's player number and a clock step, the rest is the payload. Nothing a client sends may
// crash the room or move a player off the station's box.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "server/Room.h"
#include "sim/AssetsDir.h"
#include "sim/GameConfig.h"
#include "sim/Station.h"
#include "sim/WaypointGraph.h"

namespace {

class NullOutput final : public server::RoomOutput {
 public:
  void SendToClient(int, UDPPackets::GameUDPEndpoints, std::span<const std::uint8_t>,
                    bool) override {}
};

struct World {
  World()
      : load(skarvel::sim::Station::LoadFile(skarvel::sim::AssetsDir() / "station.json")),
        graph(*load.station),
        tables(skarvel::sim::GameConfig::Load(skarvel::sim::AssetsDir() / "Configs")) {}
  skarvel::sim::StationLoad load;
  skarvel::sim::WaypointGraph graph;
  skarvel::sim::GameConfigLoad tables;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  if (size < 3 || !world.load.station || !world.tables.config) return 0;
  server::DropCounter::SetSink({});
  NullOutput output;
  server::MatchSettings settings;
  settings.minPlayers = 3;
  settings.startTimeInSeconds = 0;
  server::Room room("FUZZ00", settings, *world.load.station, world.graph, *world.tables.config, 1,
                    output);
  double time = 0.0;
  room.Update(time);
  room.Join({"a", "A", "FUZZ00"}, 0, time);
  room.Join({"b", "B", "FUZZ00"}, 1, time);
  room.AddBot(time);
  const auto endpoint = static_cast<UDPPackets::GameUDPEndpoints>(data[0] % 40);
  const int player = 1 + data[1] % 3;
  time += data[2] / 60.0;
  // Payload buffers start aligned, as the channel hands them on.
  std::unique_ptr<std::uint64_t[]> aligned(new std::uint64_t[(size - 3 + 7) / 8 + 1]);
  auto* bytes = reinterpret_cast<std::uint8_t*>(aligned.get());
  std::copy(data + 3, data + size, bytes);
  for (int i = 0; i < 4; ++i) {
    room.OnMessage(player, endpoint, {bytes, size - 3}, time);
    time += 1.0 / 60.0;
    room.Update(time);
  }
  const auto bounds = world.load.station->Bounds();
  for (int n = 1; n <= 3; ++n) {
    const auto p = room.Position(n);
    if (p.x < bounds.x0 - 1 || p.x > bounds.x1 + 1 || p.y < bounds.y0 - 1 || p.y > bounds.y1 + 1) {
      __builtin_trap();
    }
  }
  return 0;
}
