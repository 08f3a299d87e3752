#pragma once

#include <flatbuffers/flatbuffers.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace channel {

// Cuts a serialized envelope (`UDPPacket`) into `Segments` pieces, one per datagram payload.
// Each piece holds min(900, bytes left) bytes; pieces are numbered from `firstNumber` upwards
// (the client numbers from 1, the server from 0). One builder is reused, so a steady sender
// allocates nothing. Not thread-safe.
class Segmenter {
 public:
  static constexpr std::size_t kMaxSegmentSize = 900;
  static constexpr std::size_t kMaxSegments = 255;

  using Emit = std::function<void(std::span<const std::uint8_t> datagram)>;

  explicit Segmenter(std::uint8_t firstNumber) : firstNumber_(firstNumber) {}

  // The piece boundaries of `data`: consecutive spans of 900 bytes, the last one shorter.
  static std::vector<std::span<const std::uint8_t>> SplitIntoSegments(
      std::span<const std::uint8_t> data);

  // Builds every piece of `data` and hands each finished `Segments` buffer to `emit` (valid only
  // during the call). False, and nothing emitted, for empty data or more than 255 pieces.
  bool Send(std::span<const std::uint8_t> data, std::uint16_t sequence, bool reliable,
            const Emit& emit);

 private:
  std::uint8_t firstNumber_;
  flatbuffers::FlatBufferBuilder builder_{1024};
};

}  // namespace channel
