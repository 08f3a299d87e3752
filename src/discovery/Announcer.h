// The host's side of LAN discovery: one non-blocking UDP socket that broadcasts announcements.
// Sending never blocks; a datagram the system cannot take now is counted and skipped (the next
// round, a second later, says the same again).
#pragma once

#include <cstdint>
#include <string>

#include "discovery/Announcement.h"
#include "util/DropLog.h"

namespace discovery {

class Announcer {
 public:
  // Seconds between two rounds of announcements.
  static constexpr double kInterval = 1.0;

  Announcer() = default;
  ~Announcer();
  Announcer(const Announcer&) = delete;
  Announcer& operator=(const Announcer&) = delete;

  // Binds to `fromAddress` (IPv4 literal; announcements carry it as their sender) and sends to
  // `broadcastAddress`:`port`. False with the reason in `error`.
  bool Open(const std::string& fromAddress, const std::string& broadcastAddress, std::uint16_t port,
            std::string& error);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Sends one announcement; false when it was not sent (invalid fields or a full socket).
  bool Send(const Announcement& announcement, double now);
  std::uint64_t Sent() const { return sent_; }
  Utils::DropLog& Drops() { return drops_; }

 private:
  int fd_ = -1;
  std::uint32_t to_ = 0;  // host byte order
  std::uint16_t port_ = 0;
  std::uint64_t sent_ = 0;
  Utils::DropLog drops_{"lan announcer", 10.0, "announcement(s)"};
};

}  // namespace discovery
