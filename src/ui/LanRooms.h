#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "discovery/RoomList.h"
#include "engine/Component.h"
#include "engine/Handle.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "match/EventData.h"

namespace engine {
class GameObject;
}

namespace ui {

class MainMenuUI;

// A server this client hosts on the local network.
struct LanHost {
  std::string address;  // where others reach it, a dotted quad
  std::uint16_t routerPort = 0;
  std::string routerUrl;      // ws://address:port/ws
  bool loopbackOnly = false;  // no network found: bound to loopback, only this machine joins
};

// The main menu's "On this network" panel: "Host on this network" starts the embedded server on
// the machine's LAN address (through the program's host starter) and plays in its room; below
// it, "Rooms on this network" lists the rooms hosts on the local network announce (heard on a
// non-blocking socket polled once a frame), and picking one joins it. Both switch the router
// connection to that server's router for the rest of the run, with an account of that router
// held in memory only (the stored account is neither sent there nor replaced), then press Play
// once the account is known. A router that does not answer within kConnectSeconds is given up:
// the previous router comes back and the panel says so.
class LanRooms final : public engine::Component {
 public:
  static constexpr int kRows = 5;
  static constexpr double kConnectSeconds = 15.0;

  struct Services {
    // Starts the server on this network (or returns the one already running) for a host named
    // `hostName`; nothing, with the reason for people in `error`, when it cannot.
    std::function<std::optional<LanHost>(const std::string& hostName, std::string& error)> host;
  };
  static Services& services();
  // The UDP port rooms are announced and heard on (discovery::kDefaultPort unless set).
  static void SetPort(std::uint16_t port);
  static std::uint16_t Port();
  // The server this client hosts, once hosting started in this run.
  static const std::optional<LanHost>& Hosting();
  // Test hook: forgets the hosting and the port.
  static void ResetForTests();

  // Builds the panel on `canvas` beside the menu's main panel.
  static LanRooms* Build(engine::GameObject* canvas, MainMenuUI* menu);

  void OnClickHost();
  // Joins the room of row `row` of the list as shown.
  void OnClickRoom(int row);

  const discovery::RoomList& List() const { return list_; }
  // The status line under the list.
  std::string Status() const;
  bool Switching() const { return switching_; }

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  MainMenuUI* m_Menu = nullptr;
  std::array<engine::Handle<engine::Button>, kRows> m_Rows;
  engine::Handle<engine::Text> m_Status;
  engine::Handle<engine::Button> m_HostButton;

 private:
  void SwitchRouter(const std::string& url, const std::string& label);
  void GiveUp();
  void OnUserReady(const Game::EventData* data);
  void ShowRows();
  void SetStatus(std::string text);

  discovery::RoomList list_;
  std::string listenError_;
  std::uint64_t shownChanges_ = ~0ull;
  bool switching_ = false;
  double switchedAt_ = 0.0;
  std::string target_;  // what the status names while switching
  std::string statusNote_;
};

}  // namespace ui
