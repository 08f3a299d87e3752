#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace wscore {

// The size limits both ends of a WebSocket connection share, checked once when a socket or
// server is made: every limit is at least 1.
struct Limits {
  std::size_t maxMessageBytes;        // incoming messages above this end the connection (1009)
  std::size_t maxQueuedSendMessages;  // per connection, accepted by Send() and not yet written
  std::size_t maxQueuedSendBytes;
  std::size_t maxQueuedEvents;  // received messages waiting for Poll()
  std::size_t maxQueuedEventBytes;
};

// Raises every limit of `options` (a client's or server's Options, which carry the fields of
// Limits under the same names) to at least 1.
template <class Options>
void CheckLimits(Options& options) {
  for (std::size_t* limit :
       {&options.maxMessageBytes, &options.maxQueuedSendMessages, &options.maxQueuedSendBytes,
        &options.maxQueuedEvents, &options.maxQueuedEventBytes}) {
    if (*limit < 1) *limit = 1;
  }
}

template <class Options>
Limits LimitsOf(const Options& options) {
  return Limits{options.maxMessageBytes, options.maxQueuedSendMessages, options.maxQueuedSendBytes,
                options.maxQueuedEvents, options.maxQueuedEventBytes};
}

// `value`, or `least` when shorter.
std::chrono::milliseconds AtLeast(std::chrono::milliseconds value, std::chrono::milliseconds least);

// Close codes a peer may receive in a close frame (1000-1003, 1007-1014, 3000-4999); others
// (1004-1006, 1015, reserved ranges) would make the peer fail the connection instead.
bool IsSendableCloseCode(std::uint16_t code);

constexpr std::uint16_t kNormalClosure = 1000;
constexpr std::uint16_t kNoStatusReceived = 1005;
constexpr std::uint16_t kAbnormalClosure = 1006;
constexpr std::uint16_t kMessageTooBig = 1009;

// Messages one connection accepted for sending and has not yet written, bounded by count and
// bytes. Not locked itself: the owner guards it with the lock it shares with its worker.
class Outbox {
 public:
  enum class Added {
    Queued,      // queued; a write is already on its way
    QueuedKick,  // queued; the owner must post one write to the worker
    Full,        // over a limit: nothing queued (the peer is not reading)
  };

  Added Add(std::span<const std::uint8_t> bytes, const Limits& limits);
  // The worker takes a posted write: clears the "write posted" mark and, when `take`, moves the
  // next message into `into`. False when there was none.
  bool TakeNext(bool take, std::vector<std::uint8_t>& into);
  // The worker finished writing a message of `bytes`.
  void Written(std::size_t bytes);
  // The connection ended: forgets everything queued and refuses further messages.
  void Clear();

  std::size_t Pending() const { return pending_; }
  std::size_t PendingBytes() const { return pendingBytes_; }
  // Open and not closing: Add may be called.
  bool accepting = false;

 private:
  std::deque<std::vector<std::uint8_t>> sends_;
  std::size_t pending_ = 0;  // in sends_ plus the one being written
  std::size_t pendingBytes_ = 0;
  bool kickPosted_ = false;
};

// Events waiting for Poll(), with received messages bounded by count and bytes. A message that
// reaches a limit is still queued, and the worker then stops reading until Poll() takes the
// batch (TCP flow control holds the peer back): nothing is dropped. Not locked itself.
template <class Event>
class Inbox {
 public:
  void Push(Event event) { events_.push_back(std::move(event)); }
  // Queues one received message of `bytes`; false when the worker must stop reading.
  bool PushMessage(Event event, std::size_t bytes, const Limits& limits) {
    messages_ += 1;
    bytes_ += bytes;
    events_.push_back(std::move(event));
    return messages_ < limits.maxQueuedEvents && bytes_ < limits.maxQueuedEventBytes;
  }
  // Moves every waiting event into `batch` (empty before) and makes room again.
  void TakeAll(std::deque<Event>& batch) {
    batch.swap(events_);
    messages_ = 0;
    bytes_ = 0;
  }
  void Clear() {
    events_.clear();
    messages_ = 0;
    bytes_ = 0;
  }

 private:
  std::deque<Event> events_;
  std::size_t messages_ = 0;
  std::size_t bytes_ = 0;
};

// Hands a polled batch to `deliver` (which returns whether it delivered the event) in order,
// and stops at once when a handler destroyed the owner: the owner's destructor sets the flag
// that `*destroyedDuringPoll` points to while this runs. Returns how many were delivered.
template <class Event, class Deliver>
std::size_t DeliverBatch(std::deque<Event>& batch, bool*& destroyedDuringPoll, Deliver deliver) {
  bool destroyed = false;
  destroyedDuringPoll = &destroyed;
  std::size_t delivered = 0;
  for (Event& event : batch) {
    if (!deliver(event)) continue;
    ++delivered;
    if (destroyed) return delivered;  // the owner and its flag pointer are gone
  }
  destroyedDuringPoll = nullptr;
  return delivered;
}

}  // namespace wscore
