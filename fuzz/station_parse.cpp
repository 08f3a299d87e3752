// Feeds arbitrary bytes to the station loader, and the same bytes to the configuration
// verifier as both tables: neither may crash, hang or leak, whatever the input.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/GameConfig.h"
#include "sim/MovementWorld.h"
#include "sim/Station.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  skarvel::sim::StationLoad load = skarvel::sim::Station::Parse(text);
  if (load.station) {
    // Whatever the loader accepts must build a world that moves a player.
    skarvel::sim::MovementWorld world(*load.station, 2);
    world.SetLobbyBlockers(false);
    for (int i = 0; i < 8; ++i) world.Move(1, {1.0f, 0.5f}, 5.0f);
  }
  const std::vector<std::uint8_t> bytes(data, data + size);
  skarvel::sim::GameConfig::FromBuffers(bytes, bytes);
  return 0;
}
