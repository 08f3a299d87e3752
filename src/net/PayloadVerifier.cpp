#include "net/PayloadVerifier.h"

#include "schema/Buffers.h"

namespace Game {

namespace {

template <typename T>
bool Check(std::span<const std::uint8_t> payload) {
  return payload.empty() || skarvel::schema::Verify<T>(payload) != nullptr;
}

}  // namespace

bool PayloadVerifier::Verify(UDPPackets::GameUDPEndpoints endpoint,
                             std::span<const std::uint8_t> payload) {
  using E = UDPPackets::GameUDPEndpoints;
  namespace U = UDPPackets;
  switch (endpoint) {
    case E::WorldState:
      return Check<U::WorldState>(payload);
    case E::EnterVent:
      return Check<U::EnterVentAck>(payload);
    case E::NavigateToVent:
      return Check<U::NavigateToVentAck>(payload);
    case E::ExitVent:
      return Check<U::ExitVentAck>(payload);
    case E::EmergencyMeeting:
      return Check<U::EmergencyMeetingInfo>(payload);
    case E::ReportBody:
      return Check<U::ReportBodyInfo>(payload);
    case E::ChatMessage:
      return Check<U::ChatMessage>(payload);
    case E::RegisterVote:
      return Check<U::RegisterVote>(payload);
    case E::StartVoting:
      return Check<U::StartVoting>(payload);
    case E::VotingResult:
      return Check<U::VotingResult>(payload);
    case E::TaskStart:
      return Check<U::TaskStartAck>(payload);
    case E::TaskCompleteStatus:
      return Check<U::TaskCompleteStatus>(payload);
    case E::Ack:
      return Check<U::Acknowledgment>(payload);
    case E::JoinMatch:
      return Check<U::JoinMatchAck>(payload);
    case E::PlayerJoin:
      return Check<U::PlayerJoin>(payload);
    case E::PlayerDisconnect:
      return Check<U::PlayerDisconnect>(payload);
    case E::GameStart:
      return Check<U::GameStart>(payload);
    case E::GameEnd:
      return Check<U::GameEnd>(payload);
    case E::KillPlayerAck:
      return Check<U::KillPlayerAck>(payload);
    case E::PlayerCustomize:
      return Check<U::PlayerCustomizeResponse>(payload);
    case E::AccessCamera:
      return Check<U::AccessCameraAck>(payload);
    case E::ReleaseCamera:
      return Check<U::ReleaseCameraAck>(payload);
    case E::AccessSensors:
      return Check<U::AccessSensorsAck>(payload);
    case E::ReleaseSensors:
      return Check<U::ReleaseSensorsAck>(payload);
    case E::Sabotage:
      return Check<U::Sabotage>(payload);
    case E::SabotageFinish:
      return Check<U::SabotageFinish>(payload);
    case E::SabotageTaskStartAck:
      return Check<U::SabotageTaskStartAck>(payload);
    case E::SabotageTaskEndAck:
      return Check<U::SabotageTaskEndAck>(payload);
    default:
      return false;
  }
}

}  // namespace Game
