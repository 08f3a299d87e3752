#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "server/WebSocketServerListener.h"

namespace server {

// A WebSocket server for binary messages (ws://, or wss:// when given a certificate), with its
// network I/O on one worker thread and its events handed to the caller's thread by Poll().
//
// Accepts only upgrade requests for `path` (others get HTTP 404, non-upgrade requests 426),
// at most `maxConnections` at once (further ones are dropped at accept), and incoming messages
// up to `maxMessageBytes` (bigger ones end the connection with close code 1009). Refusals are
// counted and logged at a limited rate; they never reach the listener.
//
// Every public operation is for one thread, the one that calls Poll(). One worker serves all
// connections: the local router's traffic is small, and a single I/O thread keeps every
// connection's state on one thread without locks beyond the two queues.
class WebSocketServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";  // IPv4 or IPv6 literal to bind
    std::uint16_t port = 0;             // 0: an ephemeral port, see Port()
    std::string path = "/ws";           // matched against the request target without its query
    // PEM certificate chain (leaf first) and private key; both empty: plain ws://.
    std::string tlsCertificateChainPem;
    std::string tlsPrivateKeyPem;
    std::size_t maxConnections = 256;
    std::size_t maxMessageBytes = 1 << 20;
    // Per connection: messages accepted by Send() and not yet written. Going over either limit
    // drops that connection (its peer is not reading).
    std::size_t maxQueuedSendMessages = 1024;
    std::size_t maxQueuedSendBytes = 4 << 20;
    // Received messages waiting for Poll(), all connections together. At either limit the
    // worker stops reading until Poll() makes room; nothing is dropped.
    std::size_t maxQueuedEvents = 4096;
    std::size_t maxQueuedEventBytes = 16 << 20;
    // TLS and HTTP upgrade must finish within this time of the TCP accept; also bounds the
    // closing handshake.
    std::chrono::milliseconds handshakeTimeout{10'000};
    // A connection silent this long is dropped; the server pings it at half this time, and a
    // live peer's pong counts. Zero: no idle limit.
    std::chrono::milliseconds idleTimeout{60'000};
    // Called on the worker thread after an event was queued for Poll(), for a caller that
    // waits for work instead of polling; must be quick and must not call the server.
    std::function<void()> onEvent;
  };

  WebSocketServer();
  explicit WebSocketServer(Options options);
  // Stop().
  ~WebSocketServer();
  WebSocketServer(const WebSocketServer&) = delete;
  WebSocketServer& operator=(const WebSocketServer&) = delete;

  // Binds, listens and starts the worker. On failure returns false with the reason in `error`
  // (a bad address, a port in use, an unreadable certificate or key). Only once per server.
  bool Start(std::string& error);
  // Drops every connection without a closing handshake, stops and joins the worker and discards
  // undelivered events. Safe more than once.
  void Stop();
  // The bound port once started (the real one when Options::port was 0), else 0.
  std::uint16_t Port() const;

  // Queues one binary message to `connection`. False for an unknown, closing or closed
  // connection, and when its send queue is full, which also drops that connection.
  bool Send(ConnectionId connection, std::span<const std::uint8_t> bytes);
  // Starts the closing handshake of `connection` after its queued messages; its Closed event
  // follows. Messages it sent meanwhile may still be delivered before that. A `code` that may
  // not be sent on the wire (such as 1005 or 1006) is sent as 1000.
  void Close(ConnectionId connection, std::uint16_t code = 1000);
  // Delivers, in order, the events that arrived since the last call; returns how many. A
  // nested call from inside a handler delivers nothing.
  std::size_t Poll(WebSocketServerListener& listener);
  // Connections accepted and not yet closed, including those still in their handshake.
  std::size_t ConnectionCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace server
