/*
 * Turns outgoing messages into FlatBuffers envelopes cut into datagrams, and incoming datagrams
 * back into messages. Send stores a reliable message in the window and packs it with the older
 * unacknowledged ones; Update repeats the kept bytes while one is still unacknowledged. OnDatagram
 * joins pieces and passes a complete envelope to HandleEnvelope, which stores, acknowledges and
 * delivers. Sending reuses one builder and one offset list, so an envelope goes to the segmenter
 * before the next one is built.
 */
#include "server/ClientEndpoint.h"

#include "schema/Buffers.h"

namespace server {

using skarvel::schema::Bytes;

ClientEndpoint::ClientEndpoint(SendDatagram send, Deliver deliver)
    : ClientEndpoint(std::move(send), std::move(deliver), Limits{}) {}

ClientEndpoint::ClientEndpoint(SendDatagram send, Deliver deliver, Limits limits)
    : send_(std::move(send)),
      deliver_(std::move(deliver)),
      reassembler_(1, {limits.maxPieces, limits.maxPendingEnvelopes}) {  // the client counts from 1
  seenList_.reserve(64);
  offsets_.reserve(kWindow);
}

// Leaves now_ and nextResend_ alone, because the owner's clock runs on.
void ClientEndpoint::Reset() {
  window_.Reset();
  reassembler_.Clear();
  sequence_ = 0;
  stats_ = {};
}

std::size_t ClientEndpoint::Unacknowledged() const { return window_.Unacknowledged(); }

std::uint16_t ClientEndpoint::InFlight() const { return window_.InFlight(); }

// The due time moves on even when nothing is waiting, so a pass runs at most once per interval:
// after one at 10.0 the next comes at the first call from 10.2 on.
void ClientEndpoint::Update(double now) {
  now_ = now;
  if (now_ < nextResend_) {
    return;
  }
  nextResend_ = now_ + kResendSeconds;
  const auto newest = window_.NewestUnacknowledged();
  if (!newest) {
    return;
  }
  const auto envelope = window_.Envelope(*newest);
  if (!envelope.empty()) {
    ++stats_.resends;
    SendEnvelope(envelope, *newest, true);
  }
}

// The body goes into the builder before CreatePacket opens its table, since FlatBuffers does not
// allow nested construction. The 0 leaves the user field out.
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
  // Storing first gives the message its sequence and puts it among those the loop below visits:
  // with 6 still unacknowledged and 7 new, the envelope carries 7, then 6.
  const std::uint16_t sequence = window_.Store(endpoint, payload);
  window_.ForEachUnacknowledged(sequence, [this](const channel::ReliableWindow::Message& held) {
    offsets_.push_back(AddPacket(held.endpoint, held.buffer, held.sequence));
  });
  envelope_.Finish(UDPPackets::CreateUDPPacket(envelope_, true, envelope_.CreateVector(offsets_)));
  window_.KeepEnvelope(sequence, Bytes(envelope_));
  SendEnvelope(window_.Envelope(sequence), sequence, true);
}

void ClientEndpoint::SendEnvelope(std::span<const std::uint8_t> bytes, std::uint16_t sequence,
                                  bool reliable) {
  if (!segmenter_.Send(bytes, sequence, reliable, send_)) {
    ++stats_.malformed;
  }
}

void ClientEndpoint::OnDatagram(std::span<const std::uint8_t> datagram) {
  const auto* piece = aligned_.Verify<UDPPackets::Segments>(datagram);
  if (piece == nullptr) {
    ++stats_.malformed;
    return;
  }
  switch (reassembler_.Add(*piece)) {
    case channel::Reassembler::Result::Incomplete:
      return;
    case channel::Reassembler::Result::Dropped:
      ++stats_.malformed;
      return;
    case channel::Reassembler::Result::Complete:
      HandleEnvelope(reassembler_.Joined());
      return;
  }
}

void ClientEndpoint::HandleEnvelope(std::span<const std::uint8_t> bytes) {
  const auto* envelope = skarvel::schema::Verify<UDPPackets::UDPPacket>(bytes);
  if (envelope == nullptr || envelope->Packets() == nullptr || envelope->Packets()->size() == 0) {
    ++stats_.malformed;
    return;
  }
  const auto& packets = *envelope->Packets();
  if (!envelope->Reliable()) {
    // Only the first packet of an unreliable envelope is read.
    const auto* packet = packets.Get(0);
    const auto payload = Bytes(packet->Payload());
    if (packet->Endpoint() == Endpoint::Ack) {
      const auto* ack =
          payload.empty() ? nullptr : aligned_.Verify<UDPPackets::Acknowledgment>(payload);
      if (!payload.empty() && ack == nullptr) {
        ++stats_.malformed;
        return;
      }
      // An Ack without a body counts as one for sequence 0.
      window_.Acknowledge(ack == nullptr ? 0 : ack->LastSequence());
      return;
    }
    ++stats_.unreliableDelivered;
    deliver_(packet->Endpoint(), payload, packet->SequenceID(), false);
    return;
  }

  // Packets come newest first, so the whole envelope is stored before delivery starts: 7, 6, 5
  // with 5 awaited go out as 5, 6, 7.
  for (const auto* packet : packets) {
    const std::uint16_t sequence = packet->SequenceID();
    if (seen_.test(sequence)) continue;
    seen_.set(sequence);
    seenList_.push_back(sequence);
    const auto received = window_.Receive(packet->Endpoint(), Bytes(packet->Payload()), sequence);
    if (received == channel::ReliableWindow::Received::TooFarAhead) ++stats_.farAhead;
    if (received != channel::ReliableWindow::Received::Stored) continue;
    ack_.Clear();
    ack_.Finish(UDPPackets::CreateAcknowledgment(ack_, 0, sequence));
    ++stats_.acksSent;
    Send(Endpoint::Ack, Bytes(ack_), false);
  }
  // Clearing just the bits that were set avoids wiping all 65536 for each envelope.
  for (const std::uint16_t sequence : seenList_) seen_.reset(sequence);
  seenList_.clear();

  // GivenUp is a running total, so the difference across Deliver is what this delivery added: 3
  // before and 5 after adds 2.
  const std::uint64_t givenUpBefore = window_.GivenUp();
  window_.Deliver([this](const channel::ReliableWindow::Message& message) {
    ++stats_.reliableDelivered;
    deliver_(message.endpoint, message.buffer, message.sequence, true);
  });
  stats_.givenUp += window_.GivenUp() - givenUpBefore;
}

}  // namespace server
