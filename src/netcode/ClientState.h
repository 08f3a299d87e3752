// The client's connection state. The numbers are part of the contract with the game's channel.
#pragma once

#include <string_view>

namespace netcode {

enum class ClientState : int {
  ConnectTokenExpired = -6,
  InvalidConnectToken = -5,
  ConnectionTimedOut = -4,
  ConnectionResponseTimedOut = -3,
  ConnectionRequestTimedOut = -2,
  ConnectionDenied = -1,
  Disconnected = 0,
  SendingConnectionRequest = 1,
  SendingConnectionResponse = 2,
  Connected = 3,
};

std::string_view ToString(ClientState state);

// Outcome of handing a payload to a client or server.
enum class SendResult {
  Sent,
  NotConnected,     // the client is not in state 3, or the slot has no client
  PayloadEmpty,     // zero bytes: the protocol has no empty payload
  PayloadTooLarge,  // over kMaxPayloadBytes (1100)
  TransportFailed,  // the socket refused the datagram
};

std::string_view ToString(SendResult result);

}  // namespace netcode
