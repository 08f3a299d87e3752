/*
 * Fills the menu's host hook with a function that starts the given server on the LAN address, or
 * reports the one already running.
 */
#include "app/LanHost.h"

#include <string>

#include "discovery/LanInterfaces.h"
#include "server/LocalServer.h"
#include "ui/LanRooms.h"

namespace app {

void LanHost::Install(server::LocalServer& server) {
  ui::LanRooms::services().host = [&server](const std::string& hostName,
                                            std::string& error) -> std::optional<ui::LanHost> {
    // Static, so a press while the server runs gets the address and port saved by the successful
    // start below.
    static ui::LanHost running;
    if (server.Running()) return running;
    const discovery::LanAddress lan = discovery::PickLanAddress();
    server::LocalServerConfig config;
    config.bindAddress = lan.address;
    config.bots = 0;
    config.fillWithBots = true;
    config.seed.reset();
    config.announcePort = ui::LanRooms::Port();
    config.announceName = hostName;
    if (!server.Start(config, error)) return std::nullopt;
    running = ui::LanHost{lan.address, server.RouterPort(), server.RouterUrl(), lan.loopback};
    return running;
  };
}

}  // namespace app
