#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace UDPPackets {
struct Segments;
}

namespace channel {

// Joins `Segments` pieces back into envelopes, separately for reliable and unreliable ones,
// grouping by `SequenceID`. Pieces must be numbered firstNumber .. firstNumber + TotalSegments - 1
// (the server numbers from 0, the client from 1); a piece outside that range drops its envelope.
//
// Pieces under one sequence must come from one envelope: a piece that disagrees with its entry
// (another TotalSegments, or other bytes under a number already held) starts the entry over with
// that piece. An exact repeat of a held piece changes nothing.
//
// Memory is bounded by `Limits`: an envelope announcing more than `maxPieces` pieces is dropped,
// and an incomplete one is dropped once `maxNewer` newer envelopes of the same kind have started,
// so at most `maxNewer` entries of `maxPieces` pieces of 900 bytes live per kind. Entries and their
// piece buffers are reused. Not thread-safe.
class Reassembler {
 public:
  static constexpr std::uint64_t kMaxNewer = 64;
  static constexpr std::size_t kMaxPieceSize = 900;

  enum class Result {
    Incomplete,  // stored; the envelope still misses pieces
    Complete,    // the envelope is whole: `Joined()` holds it
    Dropped,     // malformed piece (numbering, size): the piece and its entry are gone
  };

  // What one peer may make this side hold. The defaults suit the client, which receives the
  // server's large envelopes (up to 255 pieces, ~230 KB); a server accepting small client
  // envelopes passes tighter ones.
  struct Limits {
    std::uint8_t maxPieces = 255;
    std::uint64_t maxNewer = kMaxNewer;
  };

  explicit Reassembler(std::uint8_t firstNumber) : Reassembler(firstNumber, Limits{}) {}
  Reassembler(std::uint8_t firstNumber, Limits limits)
      : firstNumber_(firstNumber), limits_(limits) {}

  // `piece` must have passed the verifier. On Complete the joined bytes stay valid until the next
  // call; they start on an 8-byte boundary so the envelope can be verified in place.
  Result Add(const UDPPackets::Segments& piece);
  std::span<const std::uint8_t> Joined() const { return {joinedBytes(), joinedSize_}; }

  // Forgets every entry (kept storage is reused later).
  void Clear();
  std::size_t Pending(bool reliable) const;
  // Entries dropped for being overtaken by `maxNewer` newer envelopes.
  std::uint64_t Evicted() const { return evicted_; }
  // Entries started over because a piece disagreed with them.
  std::uint64_t Restarted() const { return restarted_; }

 private:
  struct Entry {
    bool inUse = false;
    std::uint16_t sequence = 0;
    std::uint8_t total = 0;
    std::size_t have = 0;
    std::uint64_t started = 0;  // value of the kind's start counter when it began
    std::bitset<256> present;
    std::vector<std::vector<std::uint8_t>> pieces;
  };

  void Start(Entry& entry, std::uint16_t sequence, std::uint8_t total, int kind);
  void Release(Entry& entry);
  const std::uint8_t* joinedBytes() const {
    return reinterpret_cast<const std::uint8_t*>(joined_.data());
  }

  std::uint8_t firstNumber_;
  Limits limits_;
  std::vector<Entry> entries_[2];  // index: reliable
  std::uint64_t started_[2] = {0, 0};
  std::vector<std::uint64_t> joined_;  // 8-byte aligned storage for the joined envelope
  std::size_t joinedSize_ = 0;
  std::uint64_t evicted_ = 0;
  std::uint64_t restarted_ = 0;
};

}  // namespace channel
