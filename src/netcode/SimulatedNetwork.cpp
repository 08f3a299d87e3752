/*
 * Carries datagrams between in-process endpoints through one fixed pool of buffers. Send draws a
 * datagram's fate from the seeded generator, and Enqueue copies its bytes into a free pool entry
 * and pushes that entry's index on the receiver's inbox heap. Receive takes the heap's top once
 * the clock has reached its due time and gives the entry back. A pool index is therefore either in
 * the free list or in exactly one inbox, and every path that removes it from one must put it in
 * the other.
 */
#include "netcode/SimulatedNetwork.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "netcode/Transport.h"

namespace netcode {

class SimulatedNetwork::EndpointTransport final : public Transport {
 public:
  EndpointTransport(SimulatedNetwork& network, const Address& address)
      : network_(network), address_(address) {}
  ~EndpointTransport() override { network_.RemoveEndpoint(address_); }

  bool SendTo(const Address& to, std::span<const std::uint8_t> datagram) override {
    return network_.Send(address_, to, datagram);
  }
  std::optional<std::size_t> ReceiveFrom(Address& from, std::span<std::uint8_t> buffer) override {
    return network_.Receive(address_, from, buffer);
  }
  Address LocalAddress() const override { return address_; }

 private:
  SimulatedNetwork& network_;
  Address address_;
};

SimulatedNetwork::SimulatedNetwork(std::uint64_t seed, std::size_t capacity)
    : rng_(seed ^ 0x9e3779b97f4a7c15ull), capacity_(capacity), pool_(capacity) {
  free_.reserve(capacity);
  // Filled from high to low because entries are taken from the back: with capacity 3 the list is
  // 2, 1, 0 and entry 0 is used first.
  for (std::size_t i = capacity; i > 0; --i) free_.push_back(static_cast<std::uint32_t>(i - 1));
}

SimulatedNetwork::~SimulatedNetwork() = default;

std::unique_ptr<Transport> SimulatedNetwork::CreateEndpoint(const Address& address) {
  // Find and RemoveEndpoint go by address alone, so a second endpoint at the same address could
  // never be reached.
  if (Find(address) != nullptr) return nullptr;
  auto endpoint = std::make_unique<Endpoint>();
  endpoint->address = address;
  // An inbox holds distinct pool indices, so it cannot outgrow this reservation and Enqueue never
  // reallocates it.
  endpoint->inbox.reserve(capacity_);
  endpoints_.push_back(std::move(endpoint));
  return std::make_unique<EndpointTransport>(*this, address);
}

void SimulatedNetwork::RemoveEndpoint(const Address& address) {
  auto it = std::find_if(endpoints_.begin(), endpoints_.end(),
                         [&](const auto& e) { return e->address == address; });
  if (it == endpoints_.end()) return;
  // Undelivered datagrams return to the pool here; otherwise capacity would shrink for good and
  // InFlight would count them forever.
  for (std::uint32_t index : (*it)->inbox) free_.push_back(index);
  endpoints_.erase(it);
}

double SimulatedNetwork::Uniform() {
  // splitmix64: small, fast, and the same sequence on every platform.
  std::uint64_t z = (rng_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  // Keeps the top 53 bits, as many as a double holds exactly. The largest result is (2^53 - 1) /
  // 2^53, so 1.0 is never returned.
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

SimulatedNetwork::Endpoint* SimulatedNetwork::Find(const Address& address) {
  for (auto& e : endpoints_) {
    if (e->address == address) return e.get();
  }
  return nullptr;
}

bool SimulatedNetwork::Send(const Address& from, const Address& to,
                            std::span<const std::uint8_t> datagram) {
  if (datagram.size() > kReceiveBufferBytes) return false;
  // Loss still returns true, since a sender cannot see it. Chance draws nothing at 0 percent, so
  // switching a condition on shifts the later draws of a run.
  if (Chance(conditions_.lossPercent)) return true;
  Endpoint* target = Find(to);
  if (target == nullptr) return true;  // nobody listens there: lost, as on a real network
  // Runs anew for each copy, so a duplicate gets its own delay. With latency 0.05 and jitter 0.02
  // the delay lies in [0.05, 0.07) before any reordering.
  auto delay = [&] {
    double d = conditions_.latencySeconds;
    if (conditions_.jitterSeconds > 0.0) d += Uniform() * conditions_.jitterSeconds;
    if (Chance(conditions_.reorderPercent)) d += Uniform() * conditions_.reorderSeconds;
    return d;
  };
  Enqueue(*target, from, datagram, now_ + delay(), Chance(conditions_.corruptPercent));
  if (Chance(conditions_.duplicatePercent)) {
    Enqueue(*target, from, datagram, now_ + delay(), Chance(conditions_.corruptPercent));
  }
  return true;
}

void SimulatedNetwork::Enqueue(Endpoint& to, const Address& from,
                               std::span<const std::uint8_t> datagram, double due, bool corrupt) {
  if (free_.empty()) {
    ++droppedForCapacity_;
    return;
  }
  const std::uint32_t index = free_.back();
  free_.pop_back();
  Datagram& d = pool_[index];
  d.due = due;
  d.order = nextOrder_++;
  d.from = from;
  d.size = static_cast<std::uint16_t>(datagram.size());
  if (!datagram.empty()) std::memcpy(d.bytes.data(), datagram.data(), datagram.size());
  if (corrupt && !datagram.empty()) {
    // Uniform stays below 1, so the bit lies inside the datagram: for 100 bytes a draw of 0.5
    // gives bit 400, which is bit 0 of byte 50.
    const auto bit = static_cast<std::size_t>(Uniform() * static_cast<double>(datagram.size() * 8));
    d.bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
  }
  to.inbox.push_back(index);
  // The heap compares due and order through the pool, so both must be set before this and stay
  // unchanged while the index is queued.
  std::push_heap(to.inbox.begin(), to.inbox.end(), DueLater());
}

std::optional<std::size_t> SimulatedNetwork::Receive(const Address& to, Address& from,
                                                     std::span<std::uint8_t> buffer) {
  Endpoint* endpoint = Find(to);
  if (endpoint == nullptr || endpoint->inbox.empty()) return std::nullopt;
  const std::uint32_t index = endpoint->inbox.front();
  const Datagram& d = pool_[index];
  // The top is the earliest datagram, so when it is not due yet, nothing else in this inbox is.
  if (d.due > now_) return std::nullopt;
  std::pop_heap(endpoint->inbox.begin(), endpoint->inbox.end(), DueLater());
  endpoint->inbox.pop_back();
  // The entry is still read below after being freed. That holds because only Enqueue reuses
  // entries and none runs before the copy.
  free_.push_back(index);
  from = d.from;
  const std::size_t size = std::min<std::size_t>(d.size, buffer.size());
  if (size > 0) std::memcpy(buffer.data(), d.bytes.data(), size);
  return size;
}

}  // namespace netcode
