// netcode.io 1.01: authenticated, encrypted client/server connections over UDP.
//
// The whole public surface in one include:
//   Client            the game's end: Connect(token), Update(time), SendPayload, Disconnect
//   Server            the local/test server: Start, Update(time), SendPayload(client), callbacks
//   GenerateConnectToken / ConnectToken   what the router hands a client
//   Transport         where datagrams go: UdpTransport (IPv4/IPv6) or SimulatedNetwork endpoints
//
// Nothing here owns a thread or blocks: time and transport are the caller's, so tests run client
// and server against a seeded SimulatedNetwork on a manual clock.
//
// Client, as the channel uses it (every call under the channel's lock, Update every ~16 ms):
//   auto socket = netcode::UdpTransport::Open(*netcode::Address::Parse("0.0.0.0:0"), &error);
//   netcode::Client client(*socket);
//   client.SetStateCallback([](netcode::ClientState, netcode::ClientState now) { ... });
//   client.SetPayloadCallback([](std::span<const std::uint8_t> bytes) { ... });
//   client.Connect(tokenBytes, serverTime);
//   client.Update(serverTime);            // callbacks run in here
//   client.SendPayload(bytes);            // once State() == Connected
//
// Server and router, as the local server uses them:
//   netcode::Server server(*socket, {.protocolId = id, .privateKey = key});
//   server.Start(publicAddress, maxClients);
//   auto token = netcode::GenerateConnectToken({.protocolId = id, .createTimestamp = now,
//       .expireTimestamp = now + 30, .timeoutSeconds = 5, .serverAddresses = addresses,
//       .clientId = id, .userData = user, .privateKey = key});
//   server.Update(time);                  // connect/disconnect/payload callbacks run in here
//   server.SendPayload(clientIndex, bytes);
//   server.ClientUserData(clientIndex);   // the user the router vouched for
#pragma once

#include "netcode/Address.h"
#include "netcode/Client.h"
#include "netcode/ClientState.h"
#include "netcode/ConnectToken.h"
#include "netcode/Constants.h"
#include "netcode/DropLog.h"
#include "netcode/Server.h"
#include "netcode/SimulatedNetwork.h"
#include "netcode/Transport.h"
#include "netcode/UdpTransport.h"
