#include "channel/ReliableWindow.h"

#include <algorithm>
#include <cstring>

namespace channel {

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
  // Walk one window back, wrapping below 0: older sequences cannot be in a slot.
  for (std::uint16_t back = 0; back < kBufferSize; ++back) {
    const auto seq = static_cast<std::uint16_t>(sequence - back);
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

// Every held sequence lies in the window just below nextSequence_, so its age (distance back from
// the newest stored one, modulo 2^16) orders them across the wrap.
std::optional<std::uint16_t> ReliableWindow::NewestUnacknowledged() const {
  const auto newestStored = static_cast<std::uint16_t>(nextSequence_ - 1);
  std::optional<std::uint16_t> newest;
  for (const auto& slot : sent_) {
    if (slot.used && (ackBits_ & Bit(slot.sequence)) == 0 &&
        (!newest || Ahead(newestStored, slot.sequence) < Ahead(newestStored, *newest))) {
      newest = slot.sequence;
    }
  }
  return newest;
}

std::uint16_t ReliableWindow::InFlight() const {
  std::uint16_t inFlight = 0;
  for (const auto& slot : sent_) {
    if (slot.used && (ackBits_ & Bit(slot.sequence)) == 0) {
      inFlight = std::max(inFlight, Ahead(nextSequence_, slot.sequence));
    }
  }
  return inFlight;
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

ReliableWindow::Received ReliableWindow::Receive(Endpoint endpoint,
                                                 std::span<const std::uint8_t> payload,
                                                 std::uint16_t sequence) {
  const std::uint16_t ahead = Ahead(sequence, nextToDeliver_);
  if (ahead > kBufferSize && ahead < 0x8000) {
    ++tooFarAhead_;
    if (!envelopeNearestAhead_ || ahead < Ahead(*envelopeNearestAhead_, nextToDeliver_)) {
      envelopeNearestAhead_ = sequence;
    }
    return Received::TooFarAhead;
  }
  auto& slot = received_[sequence % kBufferSize];
  if (ahead >= 0x8000) {
    // Behind: only a repeat of what its slot still holds (already handed on) counts, so that it
    // is acknowledged again; anything else was given up and its sender has let it go.
    if (!slot.used || slot.sequence != sequence) {
      return Received::Stale;
    }
    envelopeStored_ = true;
    return Received::Stored;
  }
  // Both lie within 32 of the next to deliver, so the 16-bit difference orders them.
  if (slot.used && static_cast<std::int16_t>(Ahead(sequence, slot.sequence)) < 0) {
    return Received::Stale;
  }
  slot.used = true;
  slot.sequence = sequence;
  slot.endpoint = endpoint;
  slot.payload.assign(payload.begin(), payload.end());
  envelopeStored_ = true;
  return Received::Stored;
}

int ReliableWindow::SkipTo(std::uint16_t target, const Visit& deliver) {
  int delivered = 0;
  // Everything held lies within 32 of the next to deliver: one pass over 33 sequences finds it.
  for (int step = 0; step <= kBufferSize && nextToDeliver_ != target; ++step) {
    const auto& slot = received_[nextToDeliver_ % kBufferSize];
    if (slot.used && slot.sequence == nextToDeliver_) {
      deliver({slot.endpoint, slot.payload, slot.sequence});
      ++delivered;
    } else {
      ++givenUp_;
    }
    ++nextToDeliver_;
  }
  givenUp_ += Ahead(target, nextToDeliver_);
  nextToDeliver_ = target;
  for (auto& slot : received_) {
    slot.used = false;
  }
  return delivered;
}

int ReliableWindow::Deliver(const Visit& deliver) {
  int delivered = 0;
  if (envelopeStored_) {
    stalledEnvelopes_ = 0;
  } else if (envelopeNearestAhead_ && ++stalledEnvelopes_ >= kStalledEnvelopes) {
    // The sender has moved on past everything this side still waits for.
    stalledEnvelopes_ = 0;
    delivered += SkipTo(*envelopeNearestAhead_, deliver);
  }
  envelopeStored_ = false;
  envelopeNearestAhead_.reset();

  // Held sequences lie within 32 of the next to deliver, so at most 33 steps make progress; the
  // bound keeps the loop finite whatever the slots hold.
  for (int step = 0; step <= kBufferSize; ++step) {
    const std::uint16_t g = nextToDeliver_;
    const auto& slot = received_[g % kBufferSize];
    if (!slot.used) {
      break;
    }
    const std::uint16_t ahead = Ahead(slot.sequence, g);
    if (ahead == 0) {
      deliver({slot.endpoint, slot.payload, slot.sequence});
      ++delivered;
    } else if (ahead < 0x8000) {
      ++givenUp_;  // a later message has taken g's slot: g can no longer arrive
    } else {
      break;  // the slot holds an older message: g has not arrived yet
    }
    ++nextToDeliver_;
  }
  return delivered;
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
  tooFarAhead_ = 0;
  envelopeStored_ = false;
  envelopeNearestAhead_.reset();
  stalledEnvelopes_ = 0;
}

}  // namespace channel
