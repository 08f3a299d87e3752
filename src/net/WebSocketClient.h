#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace net {

class WebSocketListener;

// One WebSocket connection (ws:// or wss://) carrying binary messages, with its I/O on a worker
// thread of its own and its events handed to the main thread by Poll().
//
// Lifecycle: Open(url) once; then Opened, zero or more Messages, and finally Closed, with an
// Error before Closed when a failure ended the connection. After Close() only the Closed event
// is delivered. A socket is never reopened: make a new one per attempt.
//
// Threads: every public operation is for the owning (main) thread. The worker thread owns the
// network objects; the two meet only in two bounded queues under one lock. Each socket has its
// own worker so that destroying one (which stops and joins its worker) never waits on another
// socket's traffic, and a handful of sockets at a time (the router's current and last) cost a
// handful of mostly idle threads. Name lookups run on a detached helper thread that holds no
// reference to the socket, so destroying a socket never waits for a slow resolver.
//
// TLS: wss:// verifies the peer's certificate chain against the system trust store plus
// `extraCaPem`, checks the host name (or IP address) against the certificate, sets SNI for
// names, and needs TLS 1.2 or newer. There is deliberately no way to skip verification.
//
// Cleartext: ws:// is refused for hosts outside this machine and the local network (see
// CheckCleartextPolicy) unless `allowInsecureRemote` is set; when ws:// is allowed only because
// the host is local, addresses that "localhost" resolves to must be local as well.
class WebSocketClient {
 public:
  struct Options {
    // Opt-in for ws:// to a host outside this machine and the local network.
    bool allowInsecureRemote = false;
    // Extra trusted certificate authorities (one or more PEM certificates), added to the system
    // store for wss://. Empty: the system store only.
    std::string extraCaPem;
    // Incoming messages above this size end the connection with close code 1009.
    std::size_t maxMessageBytes = 1 << 20;
    // Outgoing messages accepted by Send() but not yet written to the network. Going over either
    // limit reports an Error and drops the connection: the peer is not reading.
    std::size_t maxQueuedSendMessages = 256;
    std::size_t maxQueuedSendBytes = 4 << 20;
    // Received messages waiting for Poll(). At either limit the worker stops reading from the
    // network (TCP flow control then holds back the peer) until Poll() makes room; nothing is
    // dropped.
    std::size_t maxQueuedEvents = 256;
    std::size_t maxQueuedEventBytes = 4 << 20;
    // From Open() to the end of the WebSocket handshake: name lookup, TCP, TLS and HTTP upgrade.
    std::chrono::milliseconds openTimeout{10'000};
    // From Close() to the end of the closing handshake; after it the TCP connection is dropped.
    std::chrono::milliseconds closeTimeout{3'000};
  };

  WebSocketClient();
  explicit WebSocketClient(Options options);
  // Stops the worker and joins it. Safe in any state, also from inside one of this socket's
  // handlers; a connection still open is dropped without a closing handshake (call Close() and
  // poll until Closed for a clean one). No handler runs afterwards.
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // Starts connecting to `url`; never blocks. A malformed address, or one refused by the
  // cleartext rule, yields Error then Closed on the next Poll() without touching the network.
  // Only the first call on a socket has an effect.
  void Open(std::string_view url);
  // Queues `bytes` as one binary message. False, and nothing sent, while the socket is not open;
  // also false when the send queue is full, which reports an Error and drops the connection.
  bool Send(std::span<const std::uint8_t> bytes);
  // Starts the closing handshake (after the queued messages are written) or abandons an
  // attempt still opening. Safe in any state and more than once.
  void Close();
  // True from the delivered Opened event until Close(), an Error or Closed.
  bool IsOpen() const;
  // Delivers, in order, the events that arrived since the last call. Returns how many were
  // delivered. A nested call from inside a handler delivers nothing.
  std::size_t Poll(WebSocketListener& listener);

  // Unique within the process, for log lines and tables.
  std::uint64_t Id() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
