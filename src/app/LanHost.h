#pragma once

namespace server {
class LocalServer;
}

namespace app {

// Hosting on the local network from the client ("Host on this network" in the main menu): the
// embedded server, bound to the machine's LAN address (the first IPv4 interface that is up,
// not loopback and has a broadcast address; loopback when there is none, which the menu and the
// lobby then say), announces its waiting rooms on the LAN port once a second. Its rooms start
// without bots and fill up with bots when the wait passes without a join; its accounts live in
// memory. Started once on first use; a later press finds it running.
class LanHost {
 public:
  // Makes the menu's host button start `server` (which must outlive the menu).
  static void Install(server::LocalServer& server);
};

}  // namespace app
