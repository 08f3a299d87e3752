// An in-process network for tests and benchmarks: endpoints exchange datagrams with chosen
// latency, jitter, loss, duplication, reordering and corruption, all drawn from one seeded
// generator so a run repeats exactly. Time only moves when the caller sets it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "netcode/Address.h"
#include "netcode/Constants.h"

namespace netcode {

class Transport;

struct NetworkConditions {
  double latencySeconds = 0.0;    // one-way delay of every datagram
  double jitterSeconds = 0.0;     // plus a uniform extra delay in [0, jitter)
  double lossPercent = 0.0;       // chance a datagram vanishes
  double duplicatePercent = 0.0;  // chance a datagram also arrives a second time, later
  double reorderPercent = 0.0;    // chance a datagram is held back by up to reorderSeconds
  double reorderSeconds = 0.05;
  double corruptPercent = 0.0;  // chance one random bit of a datagram flips
};

class SimulatedNetwork {
 public:
  // `capacity`: datagrams in flight at once; more are dropped (and counted) as a full link would.
  explicit SimulatedNetwork(std::uint64_t seed, std::size_t capacity = 8192);
  ~SimulatedNetwork();
  SimulatedNetwork(const SimulatedNetwork&) = delete;
  SimulatedNetwork& operator=(const SimulatedNetwork&) = delete;

  void SetConditions(const NetworkConditions& conditions) { conditions_ = conditions; }
  const NetworkConditions& Conditions() const { return conditions_; }
  // Datagrams are delivered once their due time is <= now (seconds).
  void SetTime(double now) { now_ = now; }
  double Time() const { return now_; }

  // A transport reaching others at `address`; it must not outlive the network. Datagrams to an
  // address without an endpoint vanish.
  std::unique_ptr<Transport> CreateEndpoint(const Address& address);

  // For the endpoints; `from` must be an endpoint of this network.
  bool Send(const Address& from, const Address& to, std::span<const std::uint8_t> datagram);
  std::optional<std::size_t> Receive(const Address& to, Address& from,
                                     std::span<std::uint8_t> buffer);

  std::uint64_t DroppedForCapacity() const { return droppedForCapacity_; }
  std::size_t InFlight() const { return capacity_ - free_.size(); }

 private:
  struct Datagram {
    double due = 0.0;
    std::uint64_t order = 0;  // ties on `due` keep send order
    Address from;
    std::uint16_t size = 0;
    std::array<std::uint8_t, kReceiveBufferBytes> bytes{};
  };
  struct Endpoint {
    Address address;
    std::vector<std::uint32_t> inbox;  // min-heap of pool indices by (due, order)
  };

  // Heap order of an inbox: the datagram due first (then sent first) on top.
  auto DueLater() const {
    return [this](std::uint32_t a, std::uint32_t b) {
      return std::tie(pool_[a].due, pool_[a].order) > std::tie(pool_[b].due, pool_[b].order);
    };
  }
  double Uniform();  // [0, 1)
  bool Chance(double percent) { return percent > 0.0 && Uniform() * 100.0 < percent; }
  Endpoint* Find(const Address& address);
  void Enqueue(Endpoint& to, const Address& from, std::span<const std::uint8_t> datagram,
               double due, bool corrupt);
  void RemoveEndpoint(const Address& address);

  class EndpointTransport;

  NetworkConditions conditions_;
  double now_ = 0.0;
  std::uint64_t rng_;
  std::uint64_t nextOrder_ = 0;
  std::size_t capacity_;
  std::vector<Datagram> pool_;
  std::vector<std::uint32_t> free_;
  std::vector<std::unique_ptr<Endpoint>> endpoints_;
  std::uint64_t droppedForCapacity_ = 0;
};

}  // namespace netcode
