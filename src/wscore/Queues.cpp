/*
 * Keeps count of what a connection has accepted for sending: Add raises the totals, TakeNext moves
 * a message out without lowering them, and Written lowers them once it is sent.
 */
#include "wscore/Queues.h"

#include <algorithm>

namespace wscore {

std::chrono::milliseconds AtLeast(std::chrono::milliseconds value,
                                  std::chrono::milliseconds least) {
  return std::max(value, least);
}

bool IsSendableCloseCode(std::uint16_t code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
         (code >= 3000 && code <= 4999);
}

Outbox::Added Outbox::Add(std::span<const std::uint8_t> bytes, const Limits& limits) {
  // With a limit of 2, one message queued and one being written, pending_ + 1 is 3 and the new one
  // is refused.
  if (pending_ + 1 > limits.maxQueuedSendMessages ||
      pendingBytes_ + bytes.size() > limits.maxQueuedSendBytes) {
    return Added::Full;
  }
  sends_.emplace_back(bytes.begin(), bytes.end());
  pending_ += 1;
  pendingBytes_ += bytes.size();
  const bool kick = !kickPosted_;
  kickPosted_ = true;
  return kick ? Added::QueuedKick : Added::Queued;
}

bool Outbox::TakeNext(bool take, std::vector<std::uint8_t>& into) {
  // Cleared even when nothing is taken, so the next Add asks for a kick again.
  kickPosted_ = false;
  if (!take || sends_.empty()) return false;
  into = std::move(sends_.front());
  sends_.pop_front();
  return true;
}

void Outbox::Written(std::size_t bytes) {
  pending_ -= 1;
  pendingBytes_ -= bytes;
}

void Outbox::Clear() {
  accepting = false;
  sends_.clear();
  pending_ = 0;
  pendingBytes_ = 0;
}

}  // namespace wscore
