#pragma once

#include <flatbuffers/flatbuffers.h>

#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "channel/Reassembler.h"
#include "channel/ReliableWindow.h"
#include "channel/Segmenter.h"
#include "schema/AlignedBytes.h"
#include "schema/UDPPackets_generated.h"

namespace server {

// The game server's end of one client's message channel, speaking the client's rules:
// - reliable messages get consecutive 16-bit sequences, stay in a 32-slot window until the
//   client acknowledges them, and every reliable envelope carries every unacknowledged one,
//   newest first; the envelope first sent under a sequence is kept, and a resend (every 0.2 s of
//   Update time) sends exactly the bytes of the newest unacknowledged one again;
// - received reliable messages are acknowledged (once per distinct sequence of an envelope) and
//   delivered in sequence order, a sequence given up once a message 32 ahead takes its slot
//   (one further ahead is dropped unacknowledged and counted; sequences wrap modulo 2^16);
//   unreliable ones are delivered as they come; Ack is honoured only in an unreliable envelope;
// - envelopes leave as pieces of at most 900 bytes numbered from 0; the client's pieces come
//   numbered from 1, joined per (reliability, sequence), bounded by `Limits` (pieces per envelope,
//   unfinished envelopes per kind).
// Every received buffer passes the FlatBuffers verifier first; what fails is dropped and counted.
// Pure logic without threads or sockets: the owner hands datagrams in and out.
class ClientEndpoint {
 public:
  using Endpoint = UDPPackets::GameUDPEndpoints;
  // Hands one datagram payload to the client's connection.
  using SendDatagram = std::function<void(std::span<const std::uint8_t> datagram)>;
  // A received message: its kind, body (valid during the call only), sequence, reliability.
  using Deliver = std::function<void(Endpoint endpoint, std::span<const std::uint8_t> payload,
                                     std::uint16_t sequence, bool reliable)>;

  static constexpr std::size_t kWindow = channel::ReliableWindow::kBufferSize;
  static constexpr std::size_t kMaxSegmentSize = channel::Segmenter::kMaxSegmentSize;
  static constexpr double kResendSeconds = 0.2;
  // What one client may make the server hold while its envelopes are reassembled. A client's
  // envelopes are small (its requests and inputs), so the defaults allow 16 pieces (14.4 KB) per
  // envelope and 16 unfinished envelopes per kind: at most ~460 KB per client, where 255 pieces
  // and 64 envelopes would let each hostile client pin ~29 MB.
  struct Limits {
    std::uint8_t maxPieces = 16;
    std::uint64_t maxPendingEnvelopes = 16;
  };

  struct Stats {
    std::uint64_t malformed = 0;  // datagrams, pieces or envelopes dropped as unreadable
    std::uint64_t reliableDelivered = 0;
    std::uint64_t unreliableDelivered = 0;
    std::uint64_t givenUp = 0;
    std::uint64_t farAhead = 0;  // reliable messages more than 32 past the one awaited: dropped
    std::uint64_t resends = 0;
    std::uint64_t acksSent = 0;
  };

  ClientEndpoint(SendDatagram send, Deliver deliver);
  ClientEndpoint(SendDatagram send, Deliver deliver, Limits limits);

  // One datagram payload received from the client.
  void OnDatagram(std::span<const std::uint8_t> datagram);
  // One message to the client; `payload` is the finished table, empty for no body.
  void Send(Endpoint endpoint, std::span<const std::uint8_t> payload, bool reliable);
  // Advances the clock (seconds, never decreasing) and resends when due.
  void Update(double now);
  // Fresh windows, reassembly and counters, as for a new match.
  void Reset();

  const Stats& GetStats() const { return stats_; }
  // Held reliable messages the client has not acknowledged yet.
  std::size_t Unacknowledged() const;
  // Sequences from the oldest unacknowledged message up to the next one (0: all acknowledged).
  // Kept under 32, no message falls out of the window unacknowledged.
  std::uint16_t InFlight() const;

 private:
  void HandleEnvelope(std::span<const std::uint8_t> bytes);
  void SendEnvelope(std::span<const std::uint8_t> bytes, std::uint16_t sequence, bool reliable);
  flatbuffers::Offset<UDPPackets::Packet> AddPacket(Endpoint endpoint,
                                                    std::span<const std::uint8_t> payload,
                                                    std::uint16_t sequence);

  SendDatagram send_;
  Deliver deliver_;
  double now_ = 0.0;
  double nextResend_ = 0.0;
  std::uint16_t sequence_ = 0;  // unreliable counter
  channel::ReliableWindow window_;
  channel::Segmenter segmenter_{0};
  channel::Reassembler reassembler_;
  std::bitset<65536> seen_;  // sequences met in the envelope being handled
  std::vector<std::uint16_t> seenList_;
  std::vector<flatbuffers::Offset<UDPPackets::Packet>> offsets_;
  skarvel::schema::AlignedBytes aligned_;
  flatbuffers::FlatBufferBuilder envelope_{2048};
  flatbuffers::FlatBufferBuilder ack_{64};
  Stats stats_;
};

}  // namespace server
