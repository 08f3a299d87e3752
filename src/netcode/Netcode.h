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
