/*
 * Expands the server message list into consumer arrays, a lookup and a body check per endpoint,
 * and keeps the router's slot table. A slot's column is its consumer's position in the declared
 * list, so delivery follows the declaration whatever the order of registration. Dispatch does not
 * check bodies itself; they must have passed VerifyServerMessage first.
 */
#include "match/ServerMessages.h"

#include <algorithm>
#include <iterator>

#include "schema/Buffers.h"

namespace Game {

namespace {

template <typename T>
bool Check(std::span<const std::uint8_t> payload) {
  return payload.empty() || skarvel::schema::Verify<T>(payload) != nullptr;
}

// Per endpoint, its consumers as declared.
#define SKARVEL_CONSUMERS(endpoint, table, ...)                \
  constexpr Consumer k##endpoint##Consumers[] = {__VA_ARGS__}; \
  static_assert(std::size(k##endpoint##Consumers) <= MessageRouter::kMaxConsumers);
using enum Consumer;
// `using enum` above lets the list name its consumers unqualified; the assertion stops the build
// when an endpoint declares more consumers than a row has slots.
SKARVEL_SERVER_MESSAGES(SKARVEL_CONSUMERS)
#undef SKARVEL_CONSUMERS

// An empty table: a root offset to a table whose vtable lists no field.
struct alignas(8) EmptyBuffer {
  std::uint8_t bytes[16];
};
constexpr EmptyBuffer kEmpty = {{
    12, 0, 0, 0,  // root offset: the table at 12
    0, 0,         // padding
    4, 0,         // vtable at 6: its own size 4
    4, 0,         //   and the table's size 4
    0, 0,         // padding
    6, 0, 0, 0,   // the table at 12: soffset to its vtable, 12 - 6
}};

}  // namespace

std::span<const Consumer> ConsumersOf(Endpoint endpoint) {
  switch (endpoint) {
#define SKARVEL_CONSUMERS_CASE(endpoint, ...) \
  case Endpoint::endpoint:                    \
    return k##endpoint##Consumers;
    SKARVEL_SERVER_MESSAGES(SKARVEL_CONSUMERS_CASE)
#undef SKARVEL_CONSUMERS_CASE
    default:
      return {};
  }
}

bool VerifyServerMessage(Endpoint endpoint, std::span<const std::uint8_t> payload) {
  switch (endpoint) {
#define SKARVEL_VERIFY_CASE(endpoint, table, ...) \
  case Endpoint::endpoint:                        \
    return Check<UDPPackets::table>(payload);
    SKARVEL_SERVER_MESSAGES(SKARVEL_VERIFY_CASE)
#undef SKARVEL_VERIFY_CASE
    default:
      return false;
  }
}

std::span<const std::uint8_t> EmptyTable() { return kEmpty.bytes; }

bool MessageRouter::Set(Endpoint endpoint, Consumer who, void* self, Erased fn, Trampoline call) {
  const std::span<const Consumer> consumers = ConsumersOf(endpoint);
  const auto at = std::find(consumers.begin(), consumers.end(), who);
  if (at == consumers.end()) return false;
  const auto index = static_cast<std::size_t>(at - consumers.begin());
  if (index >= kMaxConsumers) return false;
  // GameStart declares Tasks, then MatchState, so MatchState lands in column 1 even if it
  // registers first. Registering the same consumer again overwrites its slot.
  slots_[static_cast<std::size_t>(endpoint)][index] = Slot{self, fn, call};
  return true;
}

void MessageRouter::Remove(const void* self) {
  for (auto& endpoint : slots_) {
    for (Slot& slot : endpoint) {
      if (slot.self == self) slot = Slot{};
    }
  }
}

bool MessageRouter::Dispatch(Endpoint endpoint, std::span<const std::uint8_t> verified,
                             std::uint16_t sequence, const std::shared_ptr<const void>* owner) {
  const Received received{verified, sequence, owner};
  bool any = false;
  for (const Slot& slot : slots_[static_cast<std::size_t>(endpoint)]) {
    // A declared consumer that has not registered leaves a gap, which must not end the walk.
    if (slot.call == nullptr) continue;
    any = true;
    // A refusal ends delivery, but consumers earlier in the row have already handled the message.
    if (!slot.call(slot.fn, slot.self, verified, received)) return false;
  }
  // Endpoints outside the list have no consumers and stay out of the count.
  if (!any && !ConsumersOf(endpoint).empty()) ++unhandled_;
  return any;
}

}  // namespace Game
