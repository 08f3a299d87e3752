/*
 * Carries game messages over a netcode client and hands received ones to the main thread. Incoming
 * datagrams are verified, joined into envelopes and, if reliable, stored and acknowledged before
 * HandOn posts each message to the links. Outgoing messages are wrapped into an envelope, cut into
 * pieces and, if reliable, kept for resending until acknowledged. Tick moves the clock, the client
 * and the resends, either from the channel's own thread or from the caller. One mutex guards this
 * state: public calls take it, while the internal steps expect it to be held.
 */
#include "net/MessageChannel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <utility>

#include "match/ServerMessages.h"
#include "net/PayloadVerifier.h"
#include "netcode/Transport.h"
#include "schema/Buffers.h"
#include "util/ThreadName.h"

namespace net {

namespace {

// An absent field reads as empty text. The view points into the message buffer and lives no longer
// than that.
std::string_view Text(const flatbuffers::String* text) {
  return text == nullptr ? std::string_view{} : std::string_view{text->data(), text->size()};
}

// The join answer, verified on the tick thread: a refusal (an empty body is one, every field at
// its default) goes out as its reason; an acceptance goes to the links whole, which check it
// before anything takes it in.
void HandleJoin(ChannelLinks& links, std::span<const std::uint8_t> verified) {
  const UDPPackets::JoinMatchAck& ack = Game::RootOf<Game::Endpoint::JoinMatch>(verified);
  if (!ack.Success()) {
    links.JoinRefused(Text(ack.Message()));
    return;
  }
  // The result is not needed here: a consumer that refuses the answer has already reported it.
  links.JoinAccepted(ack);
}

}  // namespace

// Reuses a returned buffer's capacity when there is one, otherwise starts a new vector. The lock
// covers only the pool, so the copy does not hold up the other thread.
std::vector<std::uint8_t> MessageChannel::HandOver::Take(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> buffer;
  {
    std::lock_guard lock(mutex);
    if (!free.empty()) {
      buffer = std::move(free.back());
      free.pop_back();
    }
  }
  buffer.assign(bytes.begin(), bytes.end());
  return buffer;
}

void MessageChannel::HandOver::Give(std::vector<std::uint8_t>&& buffer) {
  std::lock_guard lock(mutex);
  // Beyond the limit the buffer is not moved from, and its memory goes with the caller's vector.
  if (free.size() < kMaxPooled) {
    free.push_back(std::move(buffer));
  }
}

MessageChannel::MessageChannel(netcode::Transport& transport, ChannelLinks& links,
                               MainThreadPoster& poster, Options options)
    : handOver_(std::make_shared<HandOver>(&links)),
      poster_(poster),
      options_(options),
      client_(transport),
      transport_(transport),
      wakeFd_(options.ownThread ? eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1) {
  // The client is driven under mutex_, so both callbacks run with it held and do not take it
  // themselves.
  client_.SetStateCallback(
      [this](netcode::ClientState, netcode::ClientState now) { OnState(now); });
  client_.SetPayloadCallback([this](std::span<const std::uint8_t> bytes) { OnDatagram(bytes); });
  seenList_.reserve(256);
  packets_.reserve(channel::ReliableWindow::kBufferSize);
}

MessageChannel::~MessageChannel() {
  // Comes first: actions already posted share the hand-over object, so they can still run after
  // the channel is gone, and from here on they find no links to call.
  handOver_->links.store(nullptr);
  StopThread();
  std::lock_guard lock(mutex_);
  if (client_.State() != netcode::ClientState::Disconnected) {
    client_.Disconnect();
  }
  // Closed only after the thread has been joined, since its loop polls this descriptor.
  if (wakeFd_ >= 0) close(wakeFd_);
}

void MessageChannel::StopThread() {
  {
    // The lock must be released before the join below, because the loop takes it to read running_.
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  if (wakeFd_ >= 0) {
    // Wakes the loop out of poll, so stopping does not wait for the next tick.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
  }
  // A thread cannot join itself; a call from the loop's own thread only leaves the flag for it to
  // see.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
    thread_.join();
  }
}

// Replaces a connection that is still open or under way. The given server time becomes the base of
// the channel's clock, which Tick then advances.
void MessageChannel::ConnectToServer(std::span<const std::uint8_t> connectToken,
                                     std::uint64_t serverTime) {
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    if (client_.State() != netcode::ClientState::Disconnected) {
      client_.Disconnect();
    }
    running_ = true;
    serverTime_ = static_cast<double>(serverTime);
    client_.Connect(connectToken, serverTime_);
    // A loop that is already running is kept and serves the new connection.
    start = options_.ownThread && !thread_.joinable();
  }
  if (start) {
    thread_ = std::thread([this] {
      Utils::NameThisThread("skarvel-net");
      RunLoop();
    });
  }
}

// Acts only on an established connection; while connecting, or after a loss, it returns at once.
void MessageChannel::DisconnectFromServer() {
  {
    std::lock_guard lock(mutex_);
    if (!connected_) {
      return;
    }
    connected_ = false;
    running_ = false;
    replaying_ = false;
    client_.Disconnect();
    ResetLocked();
  }
  // Called without the lock, which the loop needs in order to finish.
  StopThread();
}

void MessageChannel::Reset() {
  std::lock_guard lock(mutex_);
  ResetLocked();
}

void MessageChannel::StartReplay(double startDelay, double repeatRate) {
  std::lock_guard lock(mutex_);
  replaying_ = true;
  // Counted from the channel's clock: a delay of 2 set at 100 makes the first tick at 102 or later
  // resend.
  nextReplay_ = serverTime_ + startDelay;
  replayRate_ = repeatRate;
}

void MessageChannel::StopReplay() {
  std::lock_guard lock(mutex_);
  replaying_ = false;
}

// Needs mutex_ held. Drops the reliable window and half-received envelopes and restarts the
// unreliable numbering; the user id and the statistics stay.
void MessageChannel::ResetLocked() {
  window_.Reset();
  reassembler_.Clear();
  sequence_ = 0;
}

void MessageChannel::RunLoop() {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(options_.tickSeconds));
  auto previous = Clock::now();
  auto nextTick = previous + period;
  // Entries with a negative descriptor are ignored by poll: without a socket to wait on (the
  // simulated network) the loop ticks on the period alone.
  std::array<pollfd, 2> waits{{{wakeFd_, POLLIN, 0}, {transport_.WaitHandle(), POLLIN, 0}}};
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (!running_) return;
    }
    const auto now = Clock::now();
    // Whole milliseconds only: of 16.7 ms the tick gets 16, and 0.7 carries over.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - previous).count();
    Tick(static_cast<double>(ms) / 1000.0);
    // Keep the fraction below a millisecond for the next iteration.
    previous += std::chrono::milliseconds(ms);
    // A wake-up before the tick is due leaves the schedule alone. After a delay the schedule
    // restarts from now, so missed ticks are not made up in a burst.
    if (now >= nextTick) nextTick = now + period;
    // Rounded up, because rounding down would wake the loop just before the tick is due and make
    // it spin with a zero timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextTick - Clock::now()).count();
    // The lower bound matters: poll takes a negative timeout as waiting without end.
    const int timeout = static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
    for (pollfd& wait : waits) wait.revents = 0;
    if (poll(waits.data(), waits.size(), timeout) > 0 && (waits[0].revents & POLLIN) != 0) {
      // Reading resets the eventfd; left unread, it would make each later poll return at once.
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
    }
  }
}

void MessageChannel::Tick(double elapsedSeconds) {
  std::lock_guard lock(mutex_);
  serverTime_ += elapsedSeconds;
  // Runs before the resend check, so acknowledgements that arrive in this update can still make
  // the resend unnecessary.
  client_.Update(serverTime_);
  if (replaying_ && connected_ && serverTime_ >= nextReplay_) {
    // Counted from now rather than from the missed time, so a late tick causes one pass, not
    // several.
    nextReplay_ = serverTime_ + replayRate_;
    ReplayPass();
  }
}

// Resending the newest envelope is enough, as SendLocked also packed into it the earlier messages
// still unacknowledged at that time.
void MessageChannel::ReplayPass() {
  const auto newest = window_.NewestUnacknowledged();
  if (!newest) {
    return;
  }
  const auto envelope = window_.Envelope(*newest);
  if (envelope.empty()) {
    return;
  }
  ++stats_.resends;
  for (int i = 0; i < MaxBursts; ++i) {
    SendAsSegments(envelope, *newest, true);
  }
}

// Runs with mutex_ held. The posted actions capture the shared hand-over object and not the
// channel, so they may outlive it.
void MessageChannel::OnState(netcode::ClientState state) {
  if (state == netcode::ClientState::Connected) {
    connected_ = true;
    replaying_ = true;
    nextReplay_ = serverTime_ + kReplayDelay;
    replayRate_ = kReplayRate;
    if (!poster_.PostEndOfFrame([ref = handOver_] {
          if (ChannelLinks* links = ref->links.load()) links->ServerAccepted();
        })) {
      ++stats_.queueRefused;
    }
    return;
  }
  // Also reached for the stages of connecting; only negative states are errors that stop the
  // resends and show the popup.
  connected_ = false;
  if (static_cast<int>(state) < 0) {
    replaying_ = false;
    if (!poster_.PostEndOfFrame([ref = handOver_, code = static_cast<int>(state)] {
          if (ChannelLinks* links = ref->links.load()) links->ShowDisconnected(code);
        })) {
      ++stats_.queueRefused;
    }
  }
}

// Takes a datagram from outside the client, so it has to lock, which the client's callback does
// not.
void MessageChannel::ReceiveDatagram(std::span<const std::uint8_t> payload) {
  std::lock_guard lock(mutex_);
  OnDatagram(payload);
}

// The counter counts each drop; only the log line is rate-limited, and it tells how many drops it
// stands for.
void MessageChannel::Drop(std::uint64_t& counter, const char* what) {
  ++counter;
  std::uint64_t folded = 0;
  if (dropLog_.Allow(serverTime_, &folded)) {
    engine::Log::Warning("channel: dropped %s (%llu drops since the last line)", what,
                         static_cast<unsigned long long>(folded));
  }
}

void MessageChannel::OnDatagram(std::span<const std::uint8_t> payload) {
  ++stats_.datagramsReceived;
  const auto* piece = aligned_.Verify<UDPPackets::Segments>(payload);
  if (piece == nullptr) {
    Drop(stats_.malformedSegments, "an unreadable datagram");
    return;
  }
  switch (reassembler_.Add(*piece)) {
    case channel::Reassembler::Result::Incomplete:
      return;
    case channel::Reassembler::Result::Dropped:
      Drop(stats_.droppedPieces, "a misnumbered or oversized piece");
      return;
    case channel::Reassembler::Result::Complete:
      HandleEnvelope(reassembler_.Joined());
      return;
  }
}

// Handles one joined envelope. An unreliable one is an acknowledgement or a single message; a
// reliable one may repeat earlier messages, which are sorted out before anything is delivered.
void MessageChannel::HandleEnvelope(std::span<const std::uint8_t> bytes) {
  const auto* envelope = skarvel::schema::Verify<UDPPackets::UDPPacket>(bytes);
  if (envelope == nullptr) {
    Drop(stats_.malformedEnvelopes, "an unreadable envelope");
    return;
  }
  const auto* packets = envelope->Packets();
  if (packets == nullptr || packets->size() == 0) {
    return;
  }

  if (!envelope->Reliable()) {
    // Only the first packet counts, matching SendLocked, which puts exactly one into an unreliable
    // envelope.
    const auto* packet = packets->Get(0);
    const auto payload = skarvel::schema::Bytes(packet->Payload());
    if (packet->Endpoint() == Endpoint::Ack) {
      const auto* ack =
          payload.empty() ? nullptr : payloadAligned_.Verify<UDPPackets::Acknowledgment>(payload);
      if (!payload.empty() && ack == nullptr) {
        Drop(stats_.malformedPayloads, "an unreadable acknowledgement");
        return;
      }
      // An empty body is valid: FlatBuffers omits fields at their default, so it acknowledges
      // sequence 0.
      if (window_.Acknowledge(ack == nullptr ? 0 : ack->LastSequence())) {
        ++stats_.acksReceived;
      }
      return;
    }
    if (HandOn(packet->Endpoint(), payload, packet->SequenceID(), ExecuteInLateUpdate)) {
      ++stats_.unreliableDelivered;
    }
    return;
  }

  // Reliable: store and acknowledge each distinct sequence once, however often it repeats.
  for (const auto* packet : *packets) {
    const std::uint16_t sequence = packet->SequenceID();
    // Filters repeats inside this envelope only; repeats from earlier envelopes are the window's
    // to judge.
    if (seen_.test(sequence)) {
      continue;
    }
    seen_.set(sequence);
    seenList_.push_back(sequence);
    const auto received =
        window_.Receive(packet->Endpoint(), skarvel::schema::Bytes(packet->Payload()), sequence);
    if (received == channel::ReliableWindow::Received::Stale) {
      ++stats_.staleReliable;
      continue;
    }
    // Not stored, so not acknowledged either.
    if (received == channel::ReliableWindow::Received::TooFarAhead) {
      Drop(stats_.farAheadReliable, "a reliable message too far ahead of the one awaited");
      continue;
    }
    // Has a builder of its own, because SendLocked clears envelopeBuilder_ while it still reads
    // these bytes.
    ackBuilder_.Clear();
    ackBuilder_.Finish(UDPPackets::CreateAcknowledgment(ackBuilder_, window_.AckBits(), sequence));
    ++stats_.acksSent;
    SendLocked(Endpoint::Ack, skarvel::schema::Bytes(ackBuilder_), false);
  }
  // Clears just the bits set above instead of the whole set.
  for (const std::uint16_t sequence : seenList_) {
    seen_.reset(sequence);
  }
  seenList_.clear();

  const std::uint64_t givenUpBefore = window_.GivenUp();
  // Delivery waits until the whole envelope is stored, so a later packet in it can fill a gap
  // before an earlier one.
  window_.Deliver([this](const channel::ReliableWindow::Message& message) {
    if (HandOn(message.endpoint, message.buffer, message.sequence, false)) {
      ++stats_.reliableDelivered;
    }
  });
  stats_.givenUp += window_.GivenUp() - givenUpBefore;
}

bool MessageChannel::HandOn(Endpoint endpoint, std::span<const std::uint8_t> payload,
                            std::uint16_t sequence, bool endOfFrame) {
  if (endpoint == Endpoint::Ack) {
    return false;  // honoured only in an unreliable envelope
  }
  // Copied before the check, so the main thread later reads the very bytes that were verified,
  // whatever happens to the receive buffers.
  std::vector<std::uint8_t> body = handOver_->Take(payload);
  if (!PayloadVerifier::Verify(endpoint, body)) {
    handOver_->Give(std::move(body));
    Drop(stats_.malformedPayloads, "a message body that does not fit its endpoint");
    return false;
  }
  Utils::MainThreadQueue::Action action;
  if (endpoint == Endpoint::JoinMatch) {
    action = [ref = handOver_, body = std::move(body)]() mutable {
      if (ChannelLinks* links = ref->links.load()) HandleJoin(*links, body);
      ref->Give(std::move(body));
    };
  } else {
    action = [ref = handOver_, endpoint, sequence, body = std::move(body)]() mutable {
      if (ChannelLinks* links = ref->links.load()) links->OnMessage(endpoint, body, sequence);
      // The buffer returns to the pool even without links, and right after the call, which is why
      // a payload is valid only during it.
      ref->Give(std::move(body));
    };
  }
  // A refused action takes its buffer with it instead of returning it to the pool.
  const bool posted = endOfFrame ? poster_.PostEndOfFrame(std::move(action))
                                 : poster_.PostFixedUpdate(std::move(action));
  if (!posted) {
    ++stats_.queueRefused;
  }
  return posted;
}

void MessageChannel::Send(Endpoint endpoint, std::span<const std::uint8_t> buffer, bool reliable) {
  std::lock_guard lock(mutex_);
  SendLocked(endpoint, buffer, reliable);
}

flatbuffers::Offset<UDPPackets::Packet> MessageChannel::BuildPacket(
    Endpoint endpoint, std::span<const std::uint8_t> buffer, std::uint16_t sequence) {
  auto& b = envelopeBuilder_;
  // Strings and vectors must be finished before CreatePacket starts its table, as FlatBuffers does
  // not allow nesting. An empty user id leaves the field out.
  const auto user = userId_.empty() ? 0 : b.CreateString(userId_);
  const auto payload = skarvel::schema::CreateAlignedBytes(b, buffer);
  return UDPPackets::CreatePacket(b, endpoint, user, payload, sequence);
}

// Needs mutex_ held. An unreliable message goes out once and alone, under its own counter, which
// wraps from 65535 to 0.
void MessageChannel::SendLocked(Endpoint endpoint, std::span<const std::uint8_t> buffer,
                                bool reliable) {
  auto& b = envelopeBuilder_;
  b.Clear();
  packets_.clear();
  if (!reliable) {
    const std::uint16_t sequence = sequence_++;
    packets_.push_back(BuildPacket(endpoint, buffer, sequence));
    b.Finish(UDPPackets::CreateUDPPacket(b, false, b.CreateVector(packets_)));
    SendAsSegments(skarvel::schema::Bytes(b), sequence, false);
    return;
  }
  const std::uint16_t sequence = window_.Store(endpoint, buffer);
  // Earlier unacknowledged messages travel along: with 5 and 6 still open, sending 7 packs all
  // three, so one arrival makes up for the earlier losses.
  window_.ForEachUnacknowledged(sequence, [this](const channel::ReliableWindow::Message& message) {
    packets_.push_back(BuildPacket(message.endpoint, message.buffer, message.sequence));
  });
  b.Finish(UDPPackets::CreateUDPPacket(b, true, b.CreateVector(packets_)));
  // Kept for ReplayPass, since the builder is reused by the next send. The loop below sends from
  // this copy too.
  window_.KeepEnvelope(sequence, skarvel::schema::Bytes(b));
  for (int i = 0; i < MaxBursts; ++i) {
    SendAsSegments(window_.Envelope(sequence), sequence, true);
  }
}

void MessageChannel::SendAsSegments(std::span<const std::uint8_t> data, std::uint16_t sequence,
                                    bool reliable) {
  // A reliable message is already stored by now, so one sent before the connection is up can still
  // go out in a later resend.
  if (client_.State() != netcode::ClientState::Connected) {
    return;
  }
  const bool sent = segmenter_.Send(data, sequence, reliable, [this](auto datagram) {
    if (client_.SendPayload(datagram) == netcode::SendResult::Sent) {
      ++stats_.datagramsSent;
    }
  });
  if (!sent) {
    engine::Log::Warning("channel: an envelope of %zu bytes needs more than 255 pieces; not sent",
                         data.size());
  }
}

void MessageChannel::SetUserId(std::string userId) {
  std::lock_guard lock(mutex_);
  // Applies to packets built from now on; envelopes already kept for resending still carry the
  // former id.
  userId_ = std::move(userId);
}

// This and the getters below lock because the network thread may be changing the same state; each
// answer may be outdated once returned.
bool MessageChannel::Connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

netcode::ClientState MessageChannel::State() const {
  std::lock_guard lock(mutex_);
  return client_.State();
}

double MessageChannel::ServerTime() const {
  std::lock_guard lock(mutex_);
  return serverTime_;
}

ChannelStats MessageChannel::Stats() const {
  // Returned as a copy made under the lock, so its counters belong to the same moment.
  std::lock_guard lock(mutex_);
  return stats_;
}

std::uint32_t MessageChannel::AckBits() const {
  std::lock_guard lock(mutex_);
  return window_.AckBits();
}

std::uint16_t MessageChannel::NextReliableSequence() const {
  std::lock_guard lock(mutex_);
  return window_.NextSequence();
}

std::uint16_t MessageChannel::InFlight() const {
  std::lock_guard lock(mutex_);
  return window_.InFlight();
}

std::size_t MessageChannel::PendingEnvelopes(bool reliable) const {
  std::lock_guard lock(mutex_);
  return reassembler_.Pending(reliable);
}

}  // namespace net
