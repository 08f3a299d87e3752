#include "server/ClientEndpoint.h"

#include <algorithm>
#include <cstring>

#include "schema/Buffers.h"

namespace server {

namespace {

using skarvel::schema::Bytes;

std::span<const std::uint8_t> View(const std::vector<std::uint64_t>& words, std::size_t size) {
  return {reinterpret_cast<const std::uint8_t*>(words.data()), size};
}

void CopyAligned(std::vector<std::uint64_t>& words, std::span<const std::uint8_t> bytes) {
  words.resize(std::max(words.size(), (bytes.size() + 7) / 8));
  if (!bytes.empty()) {
    std::memcpy(words.data(), bytes.data(), bytes.size());
  }
}

}  // namespace

ClientEndpoint::ClientEndpoint(SendDatagram send, Deliver deliver)
    : ClientEndpoint(std::move(send), std::move(deliver), Limits{}) {}

ClientEndpoint::ClientEndpoint(SendDatagram send, Deliver deliver, Limits limits)
    : send_(std::move(send)), deliver_(std::move(deliver)), limits_(limits) {
  seenList_.reserve(64);
  offsets_.reserve(kWindow);
}

void ClientEndpoint::Reset() {
  for (auto& slot : sent_) slot.used = false;
  for (auto& slot : received_) slot.used = false;
  for (auto& kind : pending_) {
    for (auto& entry : kind) entry.inUse = false;
  }
  sequence_ = reliableSequence_ = nextToDeliver_ = 0;
  stats_ = {};
}

std::size_t ClientEndpoint::Unacknowledged() const {
  return static_cast<std::size_t>(std::count_if(
      sent_.begin(), sent_.end(), [](const Outgoing& slot) { return slot.used && !slot.acked; }));
}

std::uint16_t ClientEndpoint::InFlight() const {
  const Outgoing* oldest = nullptr;
  for (const auto& slot : sent_) {
    if (slot.used && !slot.acked && (oldest == nullptr || slot.sequence < oldest->sequence)) {
      oldest = &slot;
    }
  }
  return oldest == nullptr ? 0 : static_cast<std::uint16_t>(reliableSequence_ - oldest->sequence);
}

void ClientEndpoint::Update(double now) {
  now_ = now;
  if (now_ < nextResend_) {
    return;
  }
  nextResend_ = now_ + kResendSeconds;
  const Outgoing* newest = nullptr;
  for (const auto& slot : sent_) {
    if (slot.used && !slot.acked && (newest == nullptr || slot.sequence > newest->sequence)) {
      newest = &slot;
    }
  }
  if (newest != nullptr && newest->envelopeSize > 0) {
    ++stats_.resends;
    SendEnvelope(View(newest->envelope, newest->envelopeSize), newest->sequence, true);
  }
}

flatbuffers::Offset<UDPPackets::Packet> ClientEndpoint::AddPacket(
    Endpoint endpoint, std::span<const std::uint8_t> payload, std::uint16_t sequence) {
  const auto body = skarvel::schema::CreateAlignedBytes(envelope_, payload);
  return UDPPackets::CreatePacket(envelope_, endpoint, 0, body, sequence);
}

void ClientEndpoint::Send(Endpoint endpoint, std::span<const std::uint8_t> payload, bool reliable) {
  envelope_.Clear();
  offsets_.clear();
  if (!reliable) {
    const std::uint16_t sequence = sequence_++;
    offsets_.push_back(AddPacket(endpoint, payload, sequence));
    envelope_.Finish(
        UDPPackets::CreateUDPPacket(envelope_, false, envelope_.CreateVector(offsets_)));
    SendEnvelope(Bytes(envelope_), sequence, false);
    return;
  }
  const std::uint16_t sequence = reliableSequence_++;
  auto& slot = sent_[sequence % kWindow];
  slot.used = true;
  slot.acked = false;
  slot.sequence = sequence;
  slot.endpoint = endpoint;
  slot.payload.assign(payload.begin(), payload.end());
  for (int s = sequence; s >= 0 && sequence - s < static_cast<int>(kWindow); --s) {
    const auto& held = sent_[static_cast<std::size_t>(s) % kWindow];
    if (held.used && !held.acked && held.sequence == s) {
      offsets_.push_back(AddPacket(held.endpoint, held.payload, held.sequence));
    }
  }
  envelope_.Finish(UDPPackets::CreateUDPPacket(envelope_, true, envelope_.CreateVector(offsets_)));
  CopyAligned(slot.envelope, Bytes(envelope_));
  slot.envelopeSize = envelope_.GetSize();
  SendEnvelope(View(slot.envelope, slot.envelopeSize), sequence, true);
}

void ClientEndpoint::SendEnvelope(std::span<const std::uint8_t> bytes, std::uint16_t sequence,
                                  bool reliable) {
  const std::size_t count = (bytes.size() + kMaxSegmentSize - 1) / kMaxSegmentSize;
  if (count == 0 || count > 255) {
    ++stats_.malformed;
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto part = bytes.subspan(i * kMaxSegmentSize,
                                    std::min(kMaxSegmentSize, bytes.size() - i * kMaxSegmentSize));
    piece_.Clear();
    const auto data = piece_.CreateVector(part.data(), part.size());
    piece_.Finish(UDPPackets::CreateSegments(piece_, sequence, static_cast<std::uint8_t>(i),
                                             static_cast<std::uint8_t>(count), false, reliable,
                                             data));
    send_(Bytes(piece_));
  }
}

void ClientEndpoint::OnDatagram(std::span<const std::uint8_t> datagram) {
  const auto* piece = aligned_.Verify<UDPPackets::Segments>(datagram);
  if (piece == nullptr) {
    ++stats_.malformed;
    return;
  }
  AddPiece(*piece);
}

void ClientEndpoint::AddPiece(const UDPPackets::Segments& piece) {
  const int kind = piece.Reliable() ? 1 : 0;
  auto& entries = pending_[kind];
  const auto data = Bytes(piece.Data());
  const std::uint8_t total = piece.TotalSegments();
  Pending* entry = nullptr;
  for (auto& candidate : entries) {
    if (candidate.inUse && candidate.sequence == piece.SequenceID()) entry = &candidate;
  }
  const int index = static_cast<int>(piece.SegmentNumber()) - 1;  // the client counts from 1
  if (total == 0 || total > limits_.maxPieces || index < 0 || index >= total ||
      data.size() > kMaxSegmentSize) {
    if (entry != nullptr) entry->inUse = false;
    ++stats_.malformed;
    return;
  }
  const bool disagrees =
      entry != nullptr &&
      (entry->total != total ||
       (entry->present[index] && !std::equal(data.begin(), data.end(), entry->pieces[index].begin(),
                                             entry->pieces[index].end())));
  if (entry != nullptr && !disagrees && entry->present[index]) {
    return;  // an exact repeat
  }
  if (entry == nullptr) {
    const std::uint64_t next = started_[kind] + 1;
    for (auto& candidate : entries) {
      if (candidate.inUse && next - candidate.started >= limits_.maxPendingEnvelopes) {
        candidate.inUse = false;
      }
      if (!candidate.inUse && entry == nullptr) entry = &candidate;
    }
    if (entry == nullptr) entry = &entries.emplace_back();
  }
  if (!entry->inUse || disagrees) {
    entry->inUse = true;
    entry->sequence = piece.SequenceID();
    entry->total = total;
    entry->have = 0;
    entry->present.reset();
    entry->started = ++started_[kind];
    if (entry->pieces.size() < total) entry->pieces.resize(total);
  }
  entry->pieces[index].assign(data.begin(), data.end());
  entry->present.set(index);
  if (++entry->have < entry->total) {
    return;
  }
  std::size_t size = 0;
  for (int i = 0; i < entry->total; ++i) size += entry->pieces[i].size();
  joined_.resize(std::max(joined_.size(), (size + 7) / 8));
  auto* out = reinterpret_cast<std::uint8_t*>(joined_.data());
  std::size_t at = 0;
  for (int i = 0; i < entry->total; ++i) {
    if (!entry->pieces[i].empty())
      std::memcpy(out + at, entry->pieces[i].data(), entry->pieces[i].size());
    at += entry->pieces[i].size();
  }
  entry->inUse = false;
  HandleEnvelope(View(joined_, size));
}

void ClientEndpoint::HandleEnvelope(std::span<const std::uint8_t> bytes) {
  const auto* envelope = skarvel::schema::Verify<UDPPackets::UDPPacket>(bytes);
  if (envelope == nullptr || envelope->Packets() == nullptr || envelope->Packets()->size() == 0) {
    ++stats_.malformed;
    return;
  }
  const auto& packets = *envelope->Packets();
  if (!envelope->Reliable()) {
    const auto* packet = packets.Get(0);
    const auto payload = Bytes(packet->Payload());
    if (packet->Endpoint() == Endpoint::Ack) {
      const auto* ack =
          payload.empty() ? nullptr : aligned_.Verify<UDPPackets::Acknowledgment>(payload);
      if (!payload.empty() && ack == nullptr) {
        ++stats_.malformed;
        return;
      }
      const std::uint16_t last = ack == nullptr ? 0 : ack->LastSequence();
      auto& slot = sent_[last % kWindow];
      if (slot.used && slot.sequence == last) slot.acked = true;
      return;
    }
    ++stats_.unreliableDelivered;
    deliver_(packet->Endpoint(), payload, packet->SequenceID(), false);
    return;
  }

  for (const auto* packet : packets) {
    const std::uint16_t sequence = packet->SequenceID();
    if (seen_.test(sequence)) continue;
    seen_.set(sequence);
    seenList_.push_back(sequence);
    auto& slot = received_[sequence % kWindow];
    if (slot.used && sequence < slot.sequence) continue;
    slot.used = true;
    slot.sequence = sequence;
    slot.endpoint = packet->Endpoint();
    const auto payload = Bytes(packet->Payload());
    slot.payload.assign(payload.begin(), payload.end());
    ack_.Clear();
    ack_.Finish(UDPPackets::CreateAcknowledgment(ack_, 0, sequence));
    ++stats_.acksSent;
    Send(Endpoint::Ack, Bytes(ack_), false);
  }
  for (const std::uint16_t sequence : seenList_) seen_.reset(sequence);
  seenList_.clear();

  for (;;) {
    const std::uint16_t g = nextToDeliver_;
    const auto& slot = received_[g % kWindow];
    if (!slot.used) break;
    if (slot.sequence >= static_cast<int>(g) + static_cast<int>(kWindow)) {
      ++stats_.givenUp;
    } else if (slot.sequence >= g) {
      ++stats_.reliableDelivered;
      deliver_(slot.endpoint, slot.payload, slot.sequence, true);
    } else {
      break;
    }
    ++nextToDeliver_;
  }
}

}  // namespace server
