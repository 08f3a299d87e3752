#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace Packets {
struct Packet;
}
namespace skarvel::schema {
class AlignedBytes;
}

namespace net {

// Static operations over the router connection: wrap requests into the router envelope
// (`Packets::Packet`), join the router once a socket opens, and route every received envelope
// by its service and endpoint. Main thread only.
class Network {
 public:
  // What the router's "FU" and "SE" ask the client to show.
  enum class Notice { Update, ServerError };
  using NoticeHook = std::function<void(Notice)>;

  // Creates the NetworkManager singleton if missing and starts it connecting.
  static void Connect();
  // Closes the router connection when it is acknowledged and open; otherwise does nothing.
  static void Disconnect();
  // Wraps `data` (a finished table, or nothing) into an envelope and sends it; the endpoint
  // "JO" goes out before the join is acknowledged, everything else only after.
  static void Send(std::string_view service, std::string_view endpoint,
                   std::span<const std::uint8_t> data = {}, int sequenceID = 0);
  static void SendMessageToRouter(std::string_view service, std::string_view endpoint,
                                  std::span<const std::uint8_t> data = {}, int sequenceID = 0) {
    Send(service, endpoint, data, sequenceID);
  }
  // The envelope bytes: Service, Endpoint, Payload when `data` is not empty (placed so that the
  // table in it can be read in place), SequenceID, and UserID when not empty; nothing else.
  static std::vector<std::uint8_t> CreatePacket(std::string_view service, std::string_view endpoint,
                                                std::span<const std::uint8_t> data, int sequenceID,
                                                std::string_view userID = "");
  // Sends "r"/"JO" with the platform, version, device ID and stored "user_id".
  static void JoinRouter();

  // Verifies `bytes` as an envelope with a service; returns it or nothing (counted drop).
  // The result points into `bytes` or, when those are misaligned, into `scratch`.
  static const Packets::Packet* ReadPacket(std::span<const std::uint8_t> bytes,
                                           skarvel::schema::AlignedBytes& scratch);
  static bool IsRouterEndpoint(const Packets::Packet& packet, std::string_view endpoint);
  // Routes a verified envelope: "r" to the router handling, "u" to the account manager.
  static void OnMessage(const Packets::Packet& packet);

  // Where "FU" and "SE" go until the popups exist; empty drops them.
  static void SetNoticeHook(NoticeHook hook);

 private:
  static void ProcessRouterPayload(std::string_view endpoint);
  static void ProcessUserServerPayload(std::string_view endpoint,
                                       std::span<const std::uint8_t> payload);
};

}  // namespace net
