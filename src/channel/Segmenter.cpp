/*
 * Cuts a buffer into pieces of at most 900 bytes, wraps each in its own finished flatbuffer and
 * passes it to a callback. One builder serves every piece, so a piece is built, emitted and then
 * overwritten by the next.
 */
#include "channel/Segmenter.h"

#include <algorithm>

#include "schema/UDPPackets_generated.h"

namespace channel {

std::vector<std::span<const std::uint8_t>> Segmenter::SplitIntoSegments(
    std::span<const std::uint8_t> data) {
  std::vector<std::span<const std::uint8_t>> pieces;
  // Rounds up: 901 bytes give (901 + 899) / 900 = 2 pieces, and 0 bytes give 0.
  pieces.reserve((data.size() + kMaxSegmentSize - 1) / kMaxSegmentSize);
  for (std::size_t offset = 0; offset < data.size(); offset += kMaxSegmentSize) {
    pieces.push_back(data.subspan(offset, std::min(kMaxSegmentSize, data.size() - offset)));
  }
  return pieces;
}

bool Segmenter::Send(std::span<const std::uint8_t> data, std::uint16_t sequence, bool reliable,
                     const Emit& emit) {
  const std::size_t count = (data.size() + kMaxSegmentSize - 1) / kMaxSegmentSize;
  // The count is checked before the first emit because it travels in a single byte; 256 would wrap
  // to 0.
  if (count == 0 || count > kMaxSegments) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t offset = i * kMaxSegmentSize;
    const auto piece = data.subspan(offset, std::min(kMaxSegmentSize, data.size() - offset));
    // Reuses the builder's memory, which invalidates the span given to the previous emit.
    builder_.Clear();
    const auto bytes = builder_.CreateVector(piece.data(), piece.size());
    // Set on the piece numbered TotalSegments, which only the client's numbering reaches.
    const bool last = firstNumber_ + i == count;
    builder_.Finish(
        UDPPackets::CreateSegments(builder_, sequence, static_cast<std::uint8_t>(firstNumber_ + i),
                                   static_cast<std::uint8_t>(count), last, reliable, bytes));
    emit({builder_.GetBufferPointer(), builder_.GetSize()});
  }
  return true;
}

}  // namespace channel
