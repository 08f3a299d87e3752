#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "schema/UDPPackets_generated.h"

namespace channel {

// The two 32-slot sequence windows of the message channel: outgoing reliable messages kept until
// acknowledged or overwritten, with the envelope first sent under each sequence, and incoming
// reliable messages held for delivery in sequence order. A sequence s uses slot s mod 32; whether
// a slot still holds s is decided by comparing the stored sequence with s.
//
// Sequences are 16-bit and wrap: every comparison is of the distance modulo 2^16, so 0 comes
// right after 65535 and a match may run any number of messages. The receiving side keeps every
// held sequence within 32 of the next one to deliver (g): a message more than 32 ahead of g is
// dropped and counted rather than stored, because a slot holding it would make every later
// comparison in that slot wrong; one exactly 32 ahead takes g's slot and so gives g up, as does
// any later message that lands there. A repeat of a delivered message its slot still holds counts
// as stored (and is acknowledged again by the owner); anything else behind g is stale. A sender
// only moves more than 32 past g once g and the messages after it have fallen out of its own window
// and will never come again; after kStalledEnvelopes reliable envelopes in a row that held nothing
// but such messages, the receiving side hands on what it holds, gives up the rest and carries on
// from the oldest of them. Pure logic, no lock: the owner serialises access.
class ReliableWindow {
 public:
  static constexpr std::uint16_t kBufferSize = 32;
  // Reliable envelopes in a row holding only messages too far ahead before delivery skips to them.
  static constexpr int kStalledEnvelopes = 8;

  // What Receive did with a message.
  enum class Received : std::uint8_t {
    Stored,       // held for delivery (or a repeat stored again): acknowledge it
    Stale,        // older than its slot holds or long delivered: not acknowledged
    TooFarAhead,  // more than 32 ahead of the next one to deliver: dropped, not acknowledged
  };

  using Endpoint = UDPPackets::GameUDPEndpoints;
  // One stored message: its kind, finished table bytes (empty: no body) and sequence.
  struct Message {
    Endpoint endpoint = Endpoint::Handshake;
    std::span<const std::uint8_t> buffer;
    std::uint16_t sequence = 0;
  };
  using Visit = std::function<void(const Message&)>;

  // ---- outgoing

  // Stores a new reliable message under the next sequence, clears its ack bit and returns the
  // sequence. The buffer is copied (slot storage is reused, so steady traffic does not allocate).
  std::uint16_t Store(Endpoint endpoint, std::span<const std::uint8_t> buffer);
  std::uint16_t NextSequence() const { return nextSequence_; }

  // Visits the unacknowledged messages still held, from `sequence` down through older ones
  // (across the wrap: 65535 comes before 0), newest first: the new message and everything not
  // yet acknowledged (at most 32).
  void ForEachUnacknowledged(std::uint16_t sequence, const Visit& visit) const;

  // Keeps `envelope` as the bytes sent under `sequence`; a resend sends exactly these bytes.
  void KeepEnvelope(std::uint16_t sequence, std::span<const std::uint8_t> envelope);
  // The envelope kept for `sequence`, or empty when its slot holds another sequence.
  std::span<const std::uint8_t> Envelope(std::uint16_t sequence) const;

  // Messages still held and unacknowledged (at most 32).
  std::size_t Unacknowledged() const;
  // The newest sequence whose message is still held and unacknowledged, if any. Its envelope
  // carries every other unacknowledged message still held.
  std::optional<std::uint16_t> NewestUnacknowledged() const;
  // Sequences from the oldest unacknowledged message still held up to the next one to be
  // stored (0 when everything is acknowledged). A sender that keeps this under 32 never lets a
  // message fall out of the window unacknowledged.
  std::uint16_t InFlight() const;

  // An acknowledgement for `sequence`: sets its ack bit when its slot still holds it. True when
  // the bit was set by this call.
  bool Acknowledge(std::uint16_t sequence);
  bool IsAcknowledged(std::uint16_t sequence) const;
  // Bit 31 - (s mod 32) set: the message in that slot has been acknowledged.
  std::uint32_t AckBits() const { return ackBits_; }

  // ---- incoming

  // A received reliable message; only Stored ones are kept and may be acknowledged.
  Received Receive(Endpoint endpoint, std::span<const std::uint8_t> payload,
                   std::uint16_t sequence);

  // Ends one received reliable envelope: hands on, in sequence order, every message that can be
  // delivered now, giving up a sequence once a message 32 ahead has taken its slot. Returns the
  // number handed on. Runs a bounded number of steps whatever the slots hold.
  int Deliver(const Visit& deliver);
  std::uint16_t NextToDeliver() const { return nextToDeliver_; }
  // Sequences given up since the last reset.
  std::uint64_t GivenUp() const { return givenUp_; }
  // Messages dropped as too far ahead since the last reset.
  std::uint64_t TooFarAhead() const { return tooFarAhead_; }

  // Empty windows and counters at 0; the ack bits keep their value.
  void Reset();

 private:
  static std::uint32_t Bit(std::uint16_t sequence) { return 1u << (31u - sequence % kBufferSize); }
  // How far `sequence` lies after `from`, modulo 2^16 (0..65535).
  static std::uint16_t Ahead(std::uint16_t sequence, std::uint16_t from) {
    return static_cast<std::uint16_t>(sequence - from);
  }
  // Hands on what is held below `target`, gives up the rest and continues from `target`.
  int SkipTo(std::uint16_t target, const Visit& deliver);

  struct Outgoing {
    bool used = false;
    std::uint16_t sequence = 0;
    Endpoint endpoint = Endpoint::Handshake;
    std::vector<std::uint8_t> buffer;
    std::vector<std::uint64_t> envelope;  // 8-byte aligned
    std::size_t envelopeSize = 0;
  };
  struct Incoming {
    bool used = false;
    std::uint16_t sequence = 0;
    Endpoint endpoint = Endpoint::Handshake;
    std::vector<std::uint8_t> payload;
  };

  std::array<Outgoing, kBufferSize> sent_{};
  std::array<Incoming, kBufferSize> received_{};
  std::uint32_t ackBits_ = 0;
  std::uint16_t nextSequence_ = 0;
  std::uint16_t nextToDeliver_ = 0;
  std::uint64_t givenUp_ = 0;
  std::uint64_t tooFarAhead_ = 0;
  // The envelope being received: whether it stored anything, and the nearest too-far sequence.
  bool envelopeStored_ = false;
  std::optional<std::uint16_t> envelopeNearestAhead_;
  int stalledEnvelopes_ = 0;
};

}  // namespace channel
