#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

#include "schema/UDPPackets_generated.h"

namespace Game {

// The features of the match that take server messages, in no particular order; each endpoint
// below lists those that receive it, in the order they receive it.
enum class Consumer : std::uint8_t {
  Connector,   // the join answer: the channel's consumer applies it before the scene exists
  MatchState,  // roster, state and settings (GameplayManager), publishing the bus events
  Meetings,    // emergency calls, reports and voting
  Chat,
  Tasks,
  Sabotage,
  Cameras,   // the security cameras' view and blink lights
  AdminMap,  // the admin table's map of the living
  Hud,       // the action buttons: a refused task or repair start frees the use button
  World,     // the world controller: figures, bodies and ghosts
};
inline constexpr std::size_t kConsumerCount = 10;

// Every message the server sends the client, declared once: endpoint, the table its body is
// rooted at, and its consumers in order. The channel's verifier and the main-thread dispatcher
// (MessageRouter) are both generated from this list, so a new server message is one line here
// plus the handler of the feature that owns it.
//
// GameStart reaches the task manager before the match state, so that the tasks are assigned
// before "g-sg" goes out; a disconnect and a sabotage repair reach several features likewise.
// The state of a running match sent to a client that comes back to its seat reaches every
// feature that owns a part of it, the roster first.
#define SKARVEL_SERVER_MESSAGES(X)                           \
  X(WorldState, WorldState, MatchState)                      \
  X(EnterVent, EnterVentAck, MatchState)                     \
  X(NavigateToVent, NavigateToVentAck, MatchState)           \
  X(ExitVent, ExitVentAck, MatchState)                       \
  X(EmergencyMeeting, EmergencyMeetingInfo, Meetings)        \
  X(ReportBody, ReportBodyInfo, Meetings)                    \
  X(ChatMessage, ChatMessage, Chat)                          \
  X(RegisterVote, RegisterVote, Meetings)                    \
  X(StartVoting, StartVoting, Meetings)                      \
  X(VotingResult, VotingResult, Meetings)                    \
  X(TaskStart, TaskStartAck, Tasks, Hud)                     \
  X(TaskCompleteStatus, TaskCompleteStatus, Tasks)           \
  X(JoinMatch, JoinMatchAck, Connector)                      \
  X(PlayerJoin, PlayerJoin, MatchState)                      \
  X(PlayerDisconnect, PlayerDisconnect, MatchState, Tasks)   \
  X(GameStart, GameStart, Tasks, MatchState)                 \
  X(GameEnd, GameEnd, MatchState)                            \
  X(KillPlayerAck, KillPlayerAck, MatchState)                \
  X(PlayerCustomize, PlayerCustomizeResponse, MatchState)    \
  X(AccessCamera, AccessCameraAck, Cameras)                  \
  X(ReleaseCamera, ReleaseCameraAck, Cameras)                \
  X(AccessSensors, AccessSensorsAck, AdminMap)               \
  X(ReleaseSensors, ReleaseSensorsAck, AdminMap)             \
  X(Sabotage, Sabotage, Sabotage)                            \
  X(SabotageFinish, SabotageFinish, Sabotage)                \
  X(SabotageTaskStartAck, SabotageTaskStartAck, Tasks, Hud)  \
  X(SabotageTaskEndAck, SabotageTaskEndAck, Sabotage, Tasks) \
  X(MatchRejoinState, MatchRejoinState, MatchState, World, Tasks, Sabotage, Meetings)

using Endpoint = UDPPackets::GameUDPEndpoints;

// The table an endpoint's body is rooted at (defined for the endpoints above only).
template <Endpoint E>
struct TableOf;
#define SKARVEL_TABLE_OF(endpoint, table, ...) \
  template <>                                  \
  struct TableOf<Endpoint::endpoint> {         \
    using type = UDPPackets::table;            \
  };
SKARVEL_SERVER_MESSAGES(SKARVEL_TABLE_OF)
#undef SKARVEL_TABLE_OF

// The consumers of an endpoint, in order; empty for an endpoint the client does not take.
std::span<const Consumer> ConsumersOf(Endpoint endpoint);

// The one rule for received bodies: an empty body is the endpoint's table with every field at its
// default (writers leave defaults off the wire); anything else must be a well-formed buffer rooted
// at the endpoint's table. False for a malformed body and for endpoints the client does not take.
// `payload` must start on a 4-byte boundary. Cost: one verifier pass, no allocation.
bool VerifyServerMessage(Endpoint endpoint, std::span<const std::uint8_t> payload);

// The bytes of a table with no field set: the root of an empty body.
std::span<const std::uint8_t> EmptyTable();

// The typed root of a body that passed VerifyServerMessage for E; no second verification.
template <Endpoint E>
const typename TableOf<E>::type& RootOf(std::span<const std::uint8_t> verified) {
  const std::span<const std::uint8_t> bytes = verified.empty() ? EmptyTable() : verified;
  return *flatbuffers::GetRoot<typename TableOf<E>::type>(bytes.data());
}

// One received message as its consumers get it on the main thread.
struct Received {
  std::span<const std::uint8_t> bytes;  // the verified body (empty: all defaults)
  std::uint16_t sequence = 0;
  // Keeps `bytes` alive past the call for a consumer that holds on to them (world states); may
  // be null, and then `bytes` live only for the call.
  const std::shared_ptr<const void>* owner = nullptr;
};

// The main-thread dispatcher: each verified message is decoded once into its typed root and
// handed to the handlers registered for its endpoint, in the order the endpoint's consumers are
// declared. A handler returns false to refuse the message (a number out of range, say); the
// consumers after it then do not see it. A message none of whose consumers is registered is
// counted as unhandled. Registration stores a plain function and object pointer: dispatching
// allocates nothing.
class MessageRouter {
 public:
  static constexpr std::size_t kMaxConsumers = 5;  // most an endpoint has in the table

  // Registers `handler` on `self` as consumer `who` of E (replacing an earlier one). `who` must
  // be one of E's declared consumers; false otherwise (nothing registered).
  template <Endpoint E, typename Self>
  bool On(Consumer who, Self* self,
          bool (*handler)(std::type_identity_t<Self>&, const typename TableOf<E>::type&,
                          const Received&)) {
    return Set(E, who, self, reinterpret_cast<Erased>(handler), &Call<E, Self>);
  }
  // Removes every registration made for `self`.
  void Remove(const void* self);

  // Decodes and dispatches one message whose body passed VerifyServerMessage. False when no
  // consumer of the endpoint is registered (counted, for an endpoint of the table) or one refused
  // it.
  bool Dispatch(Endpoint endpoint, std::span<const std::uint8_t> verified, std::uint16_t sequence,
                const std::shared_ptr<const void>* owner = nullptr);

  std::uint64_t Unhandled() const { return unhandled_; }

 private:
  using Erased = void (*)();
  using Trampoline = bool (*)(Erased fn, void* self, std::span<const std::uint8_t> bytes,
                              const Received& received);
  struct Slot {
    void* self = nullptr;
    Erased fn = nullptr;
    Trampoline call = nullptr;
  };
  static constexpr std::size_t kEndpoints = 256;

  template <Endpoint E, typename Self>
  static bool Call(Erased fn, void* self, std::span<const std::uint8_t> bytes,
                   const Received& received) {
    using Fn = bool (*)(Self&, const typename TableOf<E>::type&, const Received&);
    return reinterpret_cast<Fn>(fn)(*static_cast<Self*>(self), RootOf<E>(bytes), received);
  }
  bool Set(Endpoint endpoint, Consumer who, void* self, Erased fn, Trampoline call);

  std::array<std::array<Slot, kMaxConsumers>, kEndpoints> slots_{};
  std::uint64_t unhandled_ = 0;
};

}  // namespace Game
