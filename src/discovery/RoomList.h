// The client's side of LAN discovery: the rooms hosts on the local network announce, heard on
// one non-blocking UDP socket polled once a frame (never blocks, at most kMaxPerPoll datagrams
// a poll). Every datagram is checked (size, magic, version, field ranges, printable text, a
// sender on a network this machine is on); what fails is dropped and counted in the drop log.
// A room not heard for kExpirySeconds is forgotten; the list holds at most kMaxRooms, and a
// room heard while it is full is dropped (counted) until one leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "discovery/Announcement.h"
#include "discovery/LanInterfaces.h"
#include "util/DropLog.h"

namespace discovery {

// Where hosts announce unless told otherwise.
constexpr std::uint16_t kDefaultPort = 47777;

struct FoundRoom {
  std::uint32_t address = 0;  // the announcing host, host byte order
  Announcement announcement;
  double heardAt = 0.0;
  double firstHeardAt = 0.0;

  std::string AddressText() const { return Ipv4Text(address); }
  // ws://address:port/ws
  std::string RouterUrl() const;
};

class RoomList {
 public:
  static constexpr std::size_t kMaxRooms = 32;
  static constexpr double kExpirySeconds = 4.0;
  static constexpr int kMaxPerPoll = 64;
  // How often the attached networks are read again.
  static constexpr double kInterfaceRefreshSeconds = 5.0;

  RoomList() = default;
  ~RoomList();
  RoomList(const RoomList&) = delete;
  RoomList& operator=(const RoomList&) = delete;

  // Listens on UDP `port` of every address (shared with other listeners on this machine).
  bool Open(std::uint16_t port, std::string& error);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  std::uint16_t Port() const { return port_; }

  // Takes what arrived, then forgets rooms not heard for kExpirySeconds. `now`: seconds on a
  // steady clock.
  void Poll(double now);
  // One datagram from `sender` (what Poll does with each), for callers with their own socket.
  void Take(std::span<const std::uint8_t> datagram, std::uint32_t sender, double now);
  // The networks a sender must be on; Poll refreshes them from the system.
  void SetInterfaces(std::vector<Interface> interfaces) { interfaces_ = std::move(interfaces); }

  // In the order first heard.
  const std::vector<FoundRoom>& Rooms() const { return rooms_; }
  // Grows whenever a room comes, goes or says something new (for a view that redraws then).
  std::uint64_t Changes() const { return changes_; }
  Utils::DropLog& Drops() { return drops_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<FoundRoom> rooms_;
  std::vector<Interface> interfaces_;
  double interfacesAt_ = -1.0e300;
  std::uint64_t changes_ = 0;
  Utils::DropLog drops_{"lan rooms", 10.0, "announcement(s)"};
};

}  // namespace discovery
