#include "channel/ReliableWindow.h"

#include <cstring>

namespace Game {

std::uint16_t ReliableWindow::Store(Endpoint endpoint, std::span<const std::uint8_t> buffer) {
  const std::uint16_t sequence = nextSequence_++;
  auto& slot = sent_[sequence % kBufferSize];
  slot.used = true;
  slot.sequence = sequence;
  slot.endpoint = endpoint;
  slot.buffer.assign(buffer.begin(), buffer.end());
  slot.envelopeSize = 0;
  ackBits_ &= ~Bit(sequence);
  return sequence;
}

void ReliableWindow::ForEachUnacknowledged(std::uint16_t sequence, const Visit& visit) const {
  // Walk at most one window back and never below 0: older sequences cannot be in a slot.
  for (int s = sequence; s >= 0 && sequence - s < kBufferSize; --s) {
    const auto seq = static_cast<std::uint16_t>(s);
    const auto& slot = sent_[seq % kBufferSize];
    if (slot.used && slot.sequence == seq && (ackBits_ & Bit(seq)) == 0) {
      visit({slot.endpoint, slot.buffer, slot.sequence});
    }
  }
}

void ReliableWindow::KeepEnvelope(std::uint16_t sequence, std::span<const std::uint8_t> envelope) {
  auto& slot = sent_[sequence % kBufferSize];
  if (!slot.used || slot.sequence != sequence) {
    return;
  }
  slot.envelope.resize((envelope.size() + 7) / 8);
  if (!envelope.empty()) {
    std::memcpy(slot.envelope.data(), envelope.data(), envelope.size());
  }
  slot.envelopeSize = envelope.size();
}

std::span<const std::uint8_t> ReliableWindow::Envelope(std::uint16_t sequence) const {
  const auto& slot = sent_[sequence % kBufferSize];
  if (!slot.used || slot.sequence != sequence || slot.envelopeSize == 0) {
    return {};
  }
  return {reinterpret_cast<const std::uint8_t*>(slot.envelope.data()), slot.envelopeSize};
}

std::size_t ReliableWindow::Unacknowledged() const {
  std::size_t count = 0;
  for (const auto& slot : sent_) {
    if (slot.used && (ackBits_ & Bit(slot.sequence)) == 0) {
      ++count;
    }
  }
  return count;
}

std::optional<std::uint16_t> ReliableWindow::NewestUnacknowledged() const {
  std::optional<std::uint16_t> newest;
  for (const auto& slot : sent_) {
    if (slot.used && (ackBits_ & Bit(slot.sequence)) == 0 && (!newest || slot.sequence > *newest)) {
      newest = slot.sequence;
    }
  }
  return newest;
}

std::uint16_t ReliableWindow::InFlight() const {
  std::optional<std::uint16_t> oldest;
  for (const auto& slot : sent_) {
    if (slot.used && (ackBits_ & Bit(slot.sequence)) == 0 && (!oldest || slot.sequence < *oldest)) {
      oldest = slot.sequence;
    }
  }
  return oldest ? static_cast<std::uint16_t>(nextSequence_ - *oldest) : 0;
}

bool ReliableWindow::Acknowledge(std::uint16_t sequence) {
  const auto& slot = sent_[sequence % kBufferSize];
  if (!slot.used || slot.sequence != sequence || (ackBits_ & Bit(sequence)) != 0) {
    return false;
  }
  ackBits_ |= Bit(sequence);
  return true;
}

bool ReliableWindow::IsAcknowledged(std::uint16_t sequence) const {
  const auto& slot = sent_[sequence % kBufferSize];
  return slot.used && slot.sequence == sequence && (ackBits_ & Bit(sequence)) != 0;
}

bool ReliableWindow::Receive(Endpoint endpoint, std::span<const std::uint8_t> payload,
                             std::uint16_t sequence) {
  auto& slot = received_[sequence % kBufferSize];
  if (slot.used && sequence < slot.sequence) {
    return false;
  }
  slot.used = true;
  slot.sequence = sequence;
  slot.endpoint = endpoint;
  slot.payload.assign(payload.begin(), payload.end());
  return true;
}

int ReliableWindow::Deliver(const Visit& deliver) {
  int delivered = 0;
  for (;;) {
    const std::uint16_t g = nextToDeliver_;
    const auto& slot = received_[g % kBufferSize];
    if (!slot.used) {
      return delivered;
    }
    const int r = slot.sequence;
    if (r >= static_cast<int>(g) + kBufferSize) {
      ++givenUp_;
    } else if (r >= g) {
      deliver({slot.endpoint, slot.payload, slot.sequence});
      ++delivered;
    } else {
      return delivered;
    }
    ++nextToDeliver_;
  }
}

void ReliableWindow::Reset() {
  for (auto& slot : sent_) {
    slot.used = false;
    slot.sequence = 0;
    slot.envelopeSize = 0;
  }
  for (auto& slot : received_) {
    slot.used = false;
    slot.sequence = 0;
  }
  nextSequence_ = 0;
  nextToDeliver_ = 0;
  givenUp_ = 0;
}

}  // namespace Game
