/*
 * Carries game messages over datagrams for either side of a connection. Send packs a message into
 * an envelope, keeps reliable ones in the window and hands the bytes to SendSegments; Update sends
 * the newest kept envelope again while something is unacknowledged. Receive leads through
 * HandlePiece and HandleEnvelope to HandleReliable, which acknowledges before it delivers. Both
 * directions share the window: it holds sent messages until they are acknowledged and received
 * ones until their turn.
 */
#include "server/ClientLink.h"

#include <algorithm>

#include "schema/Buffers.h"

namespace server {

using UDPPackets::GameUDPEndpoints;

namespace {

// The server numbers its pieces from 0 and the client from 1; each side receives the other's.
std::uint8_t FirstPiece(ClientLink::Side side) { return side == ClientLink::Side::Server ? 0 : 1; }

// The server side holds less because its peer's messages are small; the client side accepts up to
// 255 pieces, the most one envelope may be cut into.
channel::Reassembler::Limits ReceiveLimits(ClientLink::Side side) {
  if (side == ClientLink::Side::Server) {
    return {ClientLink::kMaxPiecesFromClient, ClientLink::kMaxPartialEnvelopesFromClient};
  }
  return {255, ClientLink::kMaxPartialEnvelopes};
}

}  // namespace

ClientLink::ClientLink(Side side, SendDatagram send, Deliver deliver)
    : side_(side),
      send_(std::move(send)),
      deliver_(std::move(deliver)),
      segmenter_(FirstPiece(side)),
      reassembler_(side == Side::Server ? 1 : 0, ReceiveLimits(side)) {
  packets_.reserve(kWindow);
}

// Stamps the drop with the time of the last Update, as Receive and Send are given no time.
void ClientLink::Drop(const char* reason) {
  ++stats_.dropped;
  drops_.Drop(reason, time_);
}

// String and body must be in the builder before CreatePacket starts the table, since FlatBuffers
// forbids nesting. An empty user ID gives offset 0, which leaves the field out.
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

  const std::uint16_t sequence = window_.Store(endpoint, payload);
  sentReliable_ = true;
  builder.Clear();
  packets_.clear();
  // Newest first: this message and every older one still held and unacknowledged.
  window_.ForEachUnacknowledged(sequence, [&](const channel::ReliableWindow::Message& held) {
    packets_.push_back(BuildPacket(builder, held.endpoint, held.buffer, held.sequence));
  });
  builder.Finish(UDPPackets::CreateUDPPacket(builder, true, builder.CreateVector(packets_)));
  // The kept bytes are what goes out now and what Update repeats, so pieces of the first sending
  // and of a resend can be joined together.
  window_.KeepEnvelope(sequence, skarvel::schema::Bytes(builder));
  SendSegments(window_.Envelope(sequence), sequence, true);
}

void ClientLink::SendSegments(std::span<const std::uint8_t> envelope, std::uint16_t sequence,
                              bool reliable) {
  const bool sent =
      segmenter_.Send(envelope, sequence, reliable, [this](std::span<const std::uint8_t> datagram) {
        ++stats_.sentDatagrams;
        stats_.sentBytes += datagram.size();
        send_(datagram);
      });
  if (!sent) {
    Drop("outgoing envelope above 255 pieces");
  }
}

bool ClientLink::HasUnacknowledged() const { return window_.NewestUnacknowledged().has_value(); }

void ClientLink::Update(double time) {
  time_ = time;
  // A negative due time marks the first call, which only starts the timer: Update(5.0) sets 5.2
  // and sends nothing.
  if (nextResend_ < 0.0) {
    nextResend_ = time + kResendInterval;
    return;
  }
  if (time < nextResend_) {
    return;
  }
  nextResend_ = time + kResendInterval;
  // Before the first reliable Send, NextSequence() - 1 would name a message that was never sent.
  if (!sentReliable_ || !HasUnacknowledged()) {
    return;
  }
  // The newest envelope holds every message that is still unacknowledged.
  const auto newest = static_cast<std::uint16_t>(window_.NextSequence() - 1);
  // The last envelope is used even when its own message is acknowledged: with 7 confirmed and 5
  // not, envelope 7 still carries 5.
  const auto envelope = window_.Envelope(newest);
  if (envelope.empty()) {
    return;
  }
  ++stats_.resentEnvelopes;
  SendSegments(envelope, newest, true);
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
  // Turns the peer's numbering into a zero-based index. For 2000 bytes in three pieces, a server
  // sees numbers 1, 2, 3 as 0, 1, 2, with sizes 900, 900 and 200.
  const int index = static_cast<int>(piece.SegmentNumber()) - first;
  const auto data = skarvel::schema::Bytes(piece.Data());
  const int maxPieces = side_ == Side::Server ? kMaxPiecesFromClient : 255;
  // Stricter than the joining itself: every piece but the last is full, none is empty.
  if (total < 1 || total > maxPieces || index < 0 || index >= total || data.empty() ||
      data.size() > kMaxSegmentBytes || (index + 1 < total && data.size() != kMaxSegmentBytes)) {
    Drop("piece out of bounds");
    return;
  }
  if (total == 1) {
    HandleEnvelope(data);
    return;
  }
  // A restart shows only in this counter. It is recorded as a drop, while the new piece's own
  // result is still handled below.
  const std::uint64_t restartedBefore = reassembler_.Restarted();
  const auto result = reassembler_.Add(piece);
  if (reassembler_.Restarted() != restartedBefore) {
    Drop("pieces of two envelopes under one sequence");
  }
  if (result == channel::Reassembler::Result::Dropped) {
    Drop("piece out of bounds");
  } else if (result == channel::Reassembler::Result::Complete) {
    HandleEnvelope(reassembler_.Joined());
  }
}

void ClientLink::HandleEnvelope(std::span<const std::uint8_t> bytes) {
  const auto* envelope = envelopeAlign_.Verify<UDPPackets::UDPPacket>(bytes);
  if (envelope == nullptr || envelope->Packets() == nullptr || envelope->Packets()->size() == 0) {
    Drop("unreadable envelope");
    return;
  }
  // This bound also protects the array of seen sequences in HandleReliable, which has exactly this
  // many slots.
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
    window_.Acknowledge(ack->LastSequence());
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
    // A repeated sequence is skipped, so it gets one acknowledgement per envelope. The search
    // stops at seenCount, as the zeros in unused slots would match sequence 0.
    if (std::find(seen.begin(), seen.begin() + seenCount, s) != seen.begin() + seenCount) {
      continue;
    }
    seen[seenCount++] = s;
    const auto received =
        window_.Receive(packet->Endpoint(), skarvel::schema::Bytes(packet->Payload()), s);
    if (received == channel::ReliableWindow::Received::TooFarAhead) {
      Drop("reliable message too far ahead of the one awaited");
    }
    if (received != channel::ReliableWindow::Received::Stored) {
      continue;  // stale or too far ahead: neither stored nor acknowledged
    }
    SendAck(s);
  }
  // Delivery waits until the whole envelope is stored, because it lists the newest first and
  // messages must go out in sequence order.
  window_.Deliver([this](const channel::ReliableWindow::Message& message) {
    ++stats_.delivered;
    deliver_(message.endpoint, message.buffer, message.sequence);
  });
}

// Sent unreliably, since a reliable acknowledgement would take a window slot and need one in
// return. The separate builder keeps the payload intact while Send clears envelopeBuilder_.
void ClientLink::SendAck(std::uint16_t sequence) {
  ackBuilder_.Clear();
  ackBuilder_.Finish(UDPPackets::CreateAcknowledgment(ackBuilder_, window_.AckBits(), sequence));
  Send(GameUDPEndpoints::Ack, skarvel::schema::Bytes(ackBuilder_), false);
}

}  // namespace server
