// One side of the game's message channel over a netcode.io connection: reliable and unreliable
// messages, 16-bit sequences, a 32-slot acknowledgement window, resends of what is not yet
// acknowledged, and envelopes cut into pieces of at most 900 bytes and joined again.
//
// Side::Client is the client's end without the engine, for scripted clients (the server tests,
// the benchmark, load tools); Side::Server is its counterpart (pieces numbered from 0, the
// client's from 1), so the rules can be tested pair-wise. The game server itself uses the
// channel's ClientEndpoint.
//
// Rules beyond the bare sequencing:
//  - A resend under a sequence carries exactly the bytes first sent under it: the link keeps the
//    reliable envelope of each held sequence and a resend pass sends the newest one again (it
//    holds every message that was still unacknowledged when it was sent).
//  - Pieces under one sequence must agree: another TotalSegments, or other bytes under a number
//    already held, starts that entry over.
//  - At most kMaxPartialEnvelopes incomplete envelopes of each kind are held: one is dropped once
//    that many newer ones of its kind have started.
//  - Everything received is verified before it is read; what fails is dropped and counted and
//    the link carries on. One acknowledgement per distinct sequence of an envelope.
//
// Not thread-safe; the owner calls everything from one thread. The delivery callback runs inside
// Receive and may call Send.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "channel/Reassembler.h"
#include "channel/ReliableWindow.h"
#include "channel/Segmenter.h"
#include "schema/AlignedBytes.h"
#include "schema/UDPPackets_generated.h"
#include "server/DropCounter.h"

namespace server {

class ClientLink {
 public:
  enum class Side : std::uint8_t { Server, Client };
  using Endpoint = UDPPackets::GameUDPEndpoints;
  // One datagram payload for the netcode.io connection (at most ~950 bytes).
  using SendDatagram = std::function<void(std::span<const std::uint8_t> datagram)>;
  // A received message: its endpoint, its payload bytes (unverified; valid during the call only)
  // and its Packet.SequenceID.
  using Deliver =
      std::function<void(Endpoint endpoint, std::span<const std::uint8_t> payload, std::uint16_t)>;

  static constexpr int kWindow = channel::ReliableWindow::kBufferSize;
  static constexpr std::size_t kMaxSegmentBytes = channel::Segmenter::kMaxSegmentSize;
  static constexpr int kMaxPartialEnvelopes = 64;
  // What a server accepts from a client, whose messages are all small (an InputState with 25
  // inputs is ~300 bytes): envelopes of at most this many pieces, and this many incomplete ones
  // per kind, so a hostile client cannot make the server hold megabytes.
  static constexpr int kMaxPiecesFromClient = 16;
  static constexpr int kMaxPartialEnvelopesFromClient = 16;
  // Seconds between resend passes.
  static constexpr double kResendInterval = 0.2;
  // A reliable envelope can legitimately hold at most kWindow packets; far more is hostile.
  static constexpr std::size_t kMaxPacketsPerEnvelope = 256;

  struct Stats {
    std::uint64_t sentDatagrams = 0;
    std::uint64_t sentBytes = 0;
    std::uint64_t resentEnvelopes = 0;
    std::uint64_t delivered = 0;
    std::uint64_t dropped = 0;
  };

  ClientLink(Side side, SendDatagram send, Deliver deliver);

  // Written as Packet.UserID on every message when not empty.
  void SetUserId(std::string userId) { userId_ = std::move(userId); }

  // Sends one message; `payload` is a finished message table or empty for a message without
  // a body.
  void Send(Endpoint endpoint, std::span<const std::uint8_t> payload, bool reliable);
  // One datagram payload from the peer.
  void Receive(std::span<const std::uint8_t> datagram);
  // Runs the resend pass when due. `time` in seconds, never decreasing.
  void Update(double time);

  // True while some reliable message in the window is not acknowledged.
  bool HasUnacknowledged() const;
  const Stats& GetStats() const { return stats_; }
  DropCounter& Drops() { return drops_; }

 private:
  flatbuffers::Offset<UDPPackets::Packet> BuildPacket(flatbuffers::FlatBufferBuilder& builder,
                                                      Endpoint endpoint,
                                                      std::span<const std::uint8_t> payload,
                                                      std::uint16_t sequence);
  void SendSegments(std::span<const std::uint8_t> envelope, std::uint16_t sequence, bool reliable);
  void HandlePiece(const UDPPackets::Segments& piece);
  void HandleEnvelope(std::span<const std::uint8_t> bytes);
  void HandleReliable(const UDPPackets::UDPPacket& envelope);
  void SendAck(std::uint16_t sequence);
  void Drop(const char* reason);

  Side side_;
  SendDatagram send_;
  Deliver deliver_;
  std::string userId_;
  Stats stats_;
  DropCounter drops_{"game channel"};

  std::uint16_t nextUnreliable_ = 0;
  bool sentReliable_ = false;
  channel::ReliableWindow window_;
  channel::Segmenter segmenter_;
  channel::Reassembler reassembler_;

  double time_ = 0.0;
  double nextResend_ = -1.0;

  flatbuffers::FlatBufferBuilder envelopeBuilder_{1024};
  std::vector<flatbuffers::Offset<UDPPackets::Packet>> packets_;
  flatbuffers::FlatBufferBuilder ackBuilder_{64};
  skarvel::schema::AlignedBytes datagramAlign_;
  skarvel::schema::AlignedBytes envelopeAlign_;
  skarvel::schema::AlignedBytes ackAlign_;
};

}  // namespace server
