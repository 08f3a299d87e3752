#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "schema/UDPPackets_generated.h"

namespace Game {

// The two 32-slot sequence windows of the message channel: outgoing reliable messages kept until
// acknowledged or overwritten, with the envelope first sent under each sequence, and incoming
// reliable messages held for delivery in sequence order. A sequence s uses slot s mod 32; whether
// a slot still holds s is decided by comparing the stored sequence with s. Sequences compare as
// plain unsigned 16-bit values. Pure logic, no lock: the owner serialises access.
class ReliableWindow {
 public:
  static constexpr std::uint16_t kBufferSize = 32;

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

  // Visits the unacknowledged messages still held, from `sequence` down through older ones,
  // newest first: the new message and everything not yet acknowledged (at most 32).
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

  // A received reliable message. False, and nothing stored, when its slot already holds a newer
  // sequence (it must then not be acknowledged). A repeat is stored again.
  bool Receive(Endpoint endpoint, std::span<const std::uint8_t> payload, std::uint16_t sequence);

  // Hands on, in sequence order, every message that can be delivered now, giving up a sequence
  // once a message 32 or more ahead has taken its slot. Returns the number handed on.
  int Deliver(const Visit& deliver);
  std::uint16_t NextToDeliver() const { return nextToDeliver_; }
  // Sequences given up since the last reset.
  std::uint64_t GivenUp() const { return givenUp_; }

  // Empty windows and counters at 0; the ack bits keep their value.
  void Reset();

 private:
  static std::uint32_t Bit(std::uint16_t sequence) { return 1u << (31u - sequence % kBufferSize); }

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
};

}  // namespace Game
