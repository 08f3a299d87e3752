#include "server/ClientLink.h"

#include <algorithm>
#include <cstring>

#include "schema/Buffers.h"

namespace server {

using UDPPackets::GameUDPEndpoints;

ClientLink::ClientLink(Side side, SendDatagram send, Deliver deliver)
    : side_(side), send_(std::move(send)), deliver_(std::move(deliver)) {}

void ClientLink::Drop(const char* reason) {
  ++stats_.dropped;
  drops_.Drop(reason, time_);
}

flatbuffers::Offset<UDPPackets::Packet> ClientLink::BuildPacket(
    flatbuffers::FlatBufferBuilder& builder, Endpoint endpoint,
    std::span<const std::uint8_t> payload, std::uint16_t sequence) {
  const auto user = userId_.empty() ? 0 : builder.CreateString(userId_);
  const auto body = skarvel::schema::CreateAlignedBytes(builder, payload);
  return UDPPackets::CreatePacket(builder, endpoint, user, body, sequence);
}

void ClientLink::Send(Endpoint endpoint, std::span<const std::uint8_t> payload, bool reliable) {
  auto& builder = envelopeBuilder_;
  if (!reliable) {
    const std::uint16_t sequence = nextUnreliable_++;
    builder.Clear();
    const auto packet = BuildPacket(builder, endpoint, payload, sequence);
    const auto packets = builder.CreateVector(&packet, 1);
    builder.Finish(UDPPackets::CreateUDPPacket(builder, false, packets));
    SendSegments(skarvel::schema::Bytes(builder), sequence, false);
    return;
  }

  const std::uint16_t sequence = nextReliable_++;
  sentReliable_ = true;
  Outgoing& stored = out_[sequence % kWindow];
  stored.held = true;
  stored.sequence = sequence;
  stored.endpoint = endpoint;
  stored.payload.assign(payload.begin(), payload.end());
  ackBits_ &= ~AckBit(sequence);

  builder.Clear();
  std::array<flatbuffers::Offset<UDPPackets::Packet>, kWindow> packets{};
  std::size_t count = 0;
  // Newest first: this message and every older one still held and unacknowledged.
  for (int i = sequence; i > static_cast<int>(sequence) - kWindow && i >= 0; --i) {
    const auto s = static_cast<std::uint16_t>(i);
    const Outgoing& held = out_[s % kWindow];
    if (held.held && held.sequence == s && (ackBits_ & AckBit(s)) == 0) {
      packets[count++] = BuildPacket(builder, held.endpoint, held.payload, s);
    }
  }
  const auto vector = builder.CreateVector(packets.data(), count);
  builder.Finish(UDPPackets::CreateUDPPacket(builder, true, vector));
  const auto bytes = skarvel::schema::Bytes(builder);
  stored.envelope.assign(bytes.begin(), bytes.end());
  SendSegments(bytes, sequence, true);
}

void ClientLink::SendSegments(std::span<const std::uint8_t> envelope, std::uint16_t sequence,
                              bool reliable) {
  const std::size_t pieces =
      std::max<std::size_t>(1, (envelope.size() + kMaxSegmentBytes - 1) / kMaxSegmentBytes);
  if (pieces > 255) {
    Drop("outgoing envelope above 255 pieces");
    return;
  }
  const int first = side_ == Side::Server ? 0 : 1;
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::size_t offset = i * kMaxSegmentBytes;
    const std::size_t size = std::min(kMaxSegmentBytes, envelope.size() - offset);
    pieceBuilder_.Clear();
    const auto data =
        skarvel::schema::CreateAlignedBytes(pieceBuilder_, envelope.subspan(offset, size));
    pieceBuilder_.Finish(UDPPackets::CreateSegments(
        pieceBuilder_, sequence, static_cast<std::uint8_t>(first + static_cast<int>(i)),
        static_cast<std::uint8_t>(pieces), i + 1 == pieces, reliable, data));
    const auto datagram = skarvel::schema::Bytes(pieceBuilder_);
    ++stats_.sentDatagrams;
    stats_.sentBytes += datagram.size();
    send_(datagram);
  }
}

bool ClientLink::HasUnacknowledged() const {
  for (const Outgoing& held : out_) {
    if (held.held && (ackBits_ & AckBit(held.sequence)) == 0) {
      return true;
    }
  }
  return false;
}

void ClientLink::Update(double time) {
  time_ = time;
  if (nextResend_ < 0.0) {
    nextResend_ = time + kResendInterval;
    return;
  }
  if (time < nextResend_) {
    return;
  }
  nextResend_ = time + kResendInterval;
  if (!sentReliable_ || !HasUnacknowledged()) {
    return;
  }
  // The newest envelope holds every message that is still unacknowledged.
  const auto newest = static_cast<std::uint16_t>(nextReliable_ - 1);
  const Outgoing& held = out_[newest % kWindow];
  if (!held.held || held.sequence != newest || held.envelope.empty()) {
    return;
  }
  ++stats_.resentEnvelopes;
  SendSegments(held.envelope, newest, true);
}

void ClientLink::Receive(std::span<const std::uint8_t> datagram) {
  const auto* piece = datagramAlign_.Verify<UDPPackets::Segments>(datagram);
  if (piece == nullptr) {
    Drop("unreadable piece");
    return;
  }
  HandlePiece(*piece);
}

void ClientLink::HandlePiece(const UDPPackets::Segments& piece) {
  const int total = piece.TotalSegments();
  const int first = side_ == Side::Server ? 1 : 0;
  const int index = static_cast<int>(piece.SegmentNumber()) - first;
  const auto data = skarvel::schema::Bytes(piece.Data());
  const int maxPieces = side_ == Side::Server ? kMaxPiecesFromClient : 255;
  if (total < 1 || total > maxPieces || index < 0 || index >= total || data.empty() ||
      data.size() > kMaxSegmentBytes || (index + 1 < total && data.size() != kMaxSegmentBytes)) {
    Drop("piece out of bounds");
    return;
  }
  if (total == 1) {
    HandleEnvelope(data);
    return;
  }

  auto& all = piece.Reliable() ? partialReliable_ : partialUnreliable_;
  const std::span<Partial> partials(
      all.data(), side_ == Side::Server ? kMaxPartialEnvelopesFromClient : kMaxPartialEnvelopes);
  Partial* entry = nullptr;
  for (Partial& p : partials) {
    if (p.used && p.sequence == piece.SequenceID()) {
      entry = &p;
      break;
    }
  }
  const auto restart = [&](Partial& p) {
    p.used = true;
    p.sequence = piece.SequenceID();
    p.total = static_cast<std::uint8_t>(total);
    p.started = partialsStarted_++;
    p.count = 0;
    p.have.fill(false);
    p.bytes.resize((static_cast<std::size_t>(total) * kMaxSegmentBytes + 7) / 8);
  };
  if (entry == nullptr) {
    entry = &partials[0];
    for (Partial& p : partials) {
      if (!p.used) {
        entry = &p;
        break;
      }
      if (p.started < entry->started) {
        entry = &p;
      }
    }
    restart(*entry);
  }
  auto* base = reinterpret_cast<std::uint8_t*>(entry->bytes.data());
  std::uint8_t* slot = base + static_cast<std::size_t>(index) * kMaxSegmentBytes;
  if (entry->total != total ||
      (entry->have[index] &&
       (entry->sizes[index] != data.size() || std::memcmp(slot, data.data(), data.size()) != 0))) {
    Drop("pieces of two envelopes under one sequence");
    restart(*entry);
    base = reinterpret_cast<std::uint8_t*>(entry->bytes.data());
    slot = base + static_cast<std::size_t>(index) * kMaxSegmentBytes;
  }
  if (entry->have[index]) {
    return;  // a repeat of a piece already held
  }
  std::memcpy(slot, data.data(), data.size());
  entry->have[index] = true;
  entry->sizes[index] = static_cast<std::uint16_t>(data.size());
  if (++entry->count < total) {
    return;
  }
  const std::size_t size =
      static_cast<std::size_t>(total - 1) * kMaxSegmentBytes + entry->sizes[total - 1];
  entry->used = false;
  HandleEnvelope({base, size});
}

void ClientLink::HandleEnvelope(std::span<const std::uint8_t> bytes) {
  const auto* envelope = envelopeAlign_.Verify<UDPPackets::UDPPacket>(bytes);
  if (envelope == nullptr || envelope->Packets() == nullptr || envelope->Packets()->size() == 0) {
    Drop("unreadable envelope");
    return;
  }
  if (envelope->Packets()->size() > kMaxPacketsPerEnvelope) {
    Drop("envelope with too many packets");
    return;
  }
  if (envelope->Reliable()) {
    HandleReliable(*envelope);
    return;
  }
  const UDPPackets::Packet* packet = envelope->Packets()->Get(0);
  const auto payload = skarvel::schema::Bytes(packet->Payload());
  if (packet->Endpoint() == GameUDPEndpoints::Ack) {
    const auto* ack = ackAlign_.Verify<UDPPackets::Acknowledgment>(payload);
    if (ack == nullptr) {
      Drop("unreadable acknowledgement");
      return;
    }
    const std::uint16_t last = ack->LastSequence();
    const Outgoing& held = out_[last % kWindow];
    if (held.held && held.sequence == last) {
      ackBits_ |= AckBit(last);
    }
    return;
  }
  ++stats_.delivered;
  deliver_(packet->Endpoint(), payload, packet->SequenceID());
}

void ClientLink::HandleReliable(const UDPPackets::UDPPacket& envelope) {
  const auto* packets = envelope.Packets();
  if (packets == nullptr) return;
  std::array<std::uint16_t, kMaxPacketsPerEnvelope> seen{};
  std::size_t seenCount = 0;
  for (const UDPPackets::Packet* packet : *packets) {
    const std::uint16_t s = packet->SequenceID();
    if (std::find(seen.begin(), seen.begin() + seenCount, s) != seen.begin() + seenCount) {
      continue;
    }
    seen[seenCount++] = s;
    Incoming& slot = in_[s % kWindow];
    if (slot.held && s < slot.sequence) {
      continue;  // older than what its slot holds: neither stored nor acknowledged
    }
    slot.held = true;
    slot.sequence = s;
    slot.endpoint = packet->Endpoint();
    const auto payload = skarvel::schema::Bytes(packet->Payload());
    slot.payload.assign(payload.begin(), payload.end());
    SendAck(s);
  }
  DeliverInOrder();
}

void ClientLink::DeliverInOrder() {
  // Bounded by the window: every step either delivers or gives up one sequence, and at most
  // kWindow slots can be ready at once.
  for (int steps = 0; steps < 2 * kWindow; ++steps) {
    const std::uint16_t g = nextToDeliver_;
    Incoming& slot = in_[g % kWindow];
    if (!slot.held) {
      return;
    }
    if (static_cast<int>(slot.sequence) >= static_cast<int>(g) + kWindow) {
      ++nextToDeliver_;  // a message 32 ahead took the slot: g never arrives
      continue;
    }
    if (slot.sequence != g) {
      return;
    }
    ++nextToDeliver_;
    ++stats_.delivered;
    deliver_(slot.endpoint, slot.payload, g);
  }
}

void ClientLink::SendAck(std::uint16_t sequence) {
  ackBuilder_.Clear();
  ackBuilder_.Finish(UDPPackets::CreateAcknowledgment(ackBuilder_, ackBits_, sequence));
  Send(GameUDPEndpoints::Ack, skarvel::schema::Bytes(ackBuilder_), false);
}

}  // namespace server
