/*
 * Gives client states and send results short texts; the views point at string literals, so they
 * stay valid for the whole run.
 */
#include "netcode/ClientState.h"

namespace netcode {

std::string_view ToString(ClientState state) {
  switch (state) {
    case ClientState::ConnectTokenExpired:
      return "connect token expired";
    case ClientState::InvalidConnectToken:
      return "invalid connect token";
    case ClientState::ConnectionTimedOut:
      return "connection timed out";
    case ClientState::ConnectionResponseTimedOut:
      return "connection response timed out";
    case ClientState::ConnectionRequestTimedOut:
      return "connection request timed out";
    case ClientState::ConnectionDenied:
      return "connection denied";
    case ClientState::Disconnected:
      return "disconnected";
    case ClientState::SendingConnectionRequest:
      return "sending connection request";
    case ClientState::SendingConnectionResponse:
      return "sending connection response";
    case ClientState::Connected:
      return "connected";
  }
  // Reached only by a value outside the enum, such as one cast from an int. Having no default case
  // lets compilers warn when a new state lacks a text.
  return "?";
}

std::string_view ToString(SendResult result) {
  switch (result) {
    case SendResult::Sent:
      return "sent";
    case SendResult::NotConnected:
      return "not connected";
    case SendResult::PayloadEmpty:
      return "payload is empty";
    case SendResult::PayloadTooLarge:
      // The limit is spelled out in the text and must be kept equal to kMaxPayloadBytes by hand.
      return "payload is larger than 1100 bytes";
    case SendResult::TransportFailed:
      return "transport refused the datagram";
  }
  return "?";
}

}  // namespace netcode
