/*
 * Runs a WebSocket server, plain or over TLS, on one worker thread and hands what happens there to
 * a listener on the caller's thread. The worker accepts sockets, takes each through TLS, the HTTP
 * upgrade and reading, and queues events in Core; Poll takes them out and delivers them. In the
 * other direction Send fills a connection's outbox and Close marks it, and both post the rest of
 * the work to the worker. The inbox, the outboxes and the connection table are shared under
 * Core::mutex, while sockets and timers belong to the worker until Stop has joined it. Start must
 * succeed before any of this runs, and a stopped server cannot be started again.
 */
#include "server/WebSocketServer.h"

// Optimised builds with GCC 12 report a null dereference inside Asio's scheduler code inlined
// here (a false positive in the library); the warning can only be silenced for the whole file.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "util/DropLog.h"
#include "util/ThreadName.h"
#include "wscore/Queues.h"
#include "wscore/SessionCore.h"

namespace server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

using wscore::kAbnormalClosure;
using wscore::kMessageTooBig;
// Bounds both the read buffer and the parser, so a client that sends endless headers fails the
// handshake instead of using up memory.
constexpr std::size_t kMaxRequestHeaderBytes = 8 * 1024;
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(50);
// Content-Length counts the body with its final newline, 34 bytes here and 32 in the next
// response, so a changed text needs a changed number.
constexpr const char* kNotFound =
    "HTTP/1.1 404 Not Found\r\nServer: Skarvel\r\nContent-Type: text/plain\r\n"
    "Content-Length: 34\r\nConnection: close\r\n\r\nno WebSocket service at this path\n";
constexpr const char* kUpgradeRequired =
    "HTTP/1.1 426 Upgrade Required\r\nServer: Skarvel\r\nUpgrade: websocket\r\n"
    "Content-Type: text/plain\r\nContent-Length: 32\r\nConnection: close\r\n\r\n"
    "a WebSocket upgrade is required\n";

// Refused and dropped input of every connection: counted by reason, one line per 10 seconds at
// most, so a hostile peer cannot flood the log. Used by the worker and the caller's thread.
Utils::LockedDropLog gDrops("WebSocket server", 10.0);
constexpr const char* kOverConnectionLimit = "a connection over the connection limit";
constexpr const char* kUnknownPath = "a WebSocket request for an unknown path";
constexpr const char* kNotUpgrade = "an HTTP request that is not a WebSocket upgrade";
constexpr const char* kHandshakeFailed = "a connection whose TLS or WebSocket handshake failed";
constexpr const char* kSendQueueFull = "a connection whose send queue was full";
constexpr const char* kAcceptFailed = "a connection that could not be accepted";

enum class EventKind { Connected, Message, Closed };

struct Event {
  EventKind kind;
  ConnectionId connection;
  std::uint16_t code = 0;
  std::string text;  // remote address for Connected, reason for Closed
  std::vector<std::uint8_t> bytes;
  std::string local;  // Connected: the address of ours the peer reached
};

class Session;

// Everything the caller's thread and the worker share; the containers under `mutex`.
struct Core {
  explicit Core(WebSocketServer::Options checked) : options(std::move(checked)) {}

  const WebSocketServer::Options options;
  // Derived from options and therefore declared after it: members are initialised in declaration
  // order.
  const wscore::Limits limits = wscore::LimitsOf(options);

  // After an event was queued (under the lock): tells a waiting caller.
  void Queued() const {
    // Runs with Core::mutex held, so a callback that called Send, Close or Poll would block on its
    // own lock.
    if (options.onEvent) options.onEvent();
  }
  asio::io_context ioc{1};
  std::mutex mutex;
  wscore::Inbox<Event> events;
  std::vector<std::weak_ptr<Session>> paused;  // stopped reading until Poll() makes room
  std::unordered_map<ConnectionId, std::shared_ptr<Session>> connections;
};

// The worker-side half of one connection. Member functions run on the worker thread, except
// that the caller's thread reads and fills `outbox` under Core::mutex.
class Session {
 public:
  virtual ~Session() = default;
  virtual void Start() = 0;
  virtual void Kick() = 0;
  virtual void ResumeRead() = 0;
  virtual void Close(std::uint16_t code) = 0;
  virtual void Abort(std::string reason) = 0;
  virtual void Shutdown() = 0;  // the server stops: close the socket, no events

  wscore::Outbox outbox;
};

template <bool kTls>
using ServerStream = std::conditional_t<kTls, websocket::stream<ssl::stream<tcp::socket>>,
                                        websocket::stream<tcp::socket>>;

// Session comes first among the bases so that its outbox is constructed before it is passed to
// SessionCore. The handlers started here capture a shared pointer to the session, which keeps it
// alive until they finish, even after it has left the connection table.
template <bool kTls>
class ServerSession final : public Session,
                            public std::enable_shared_from_this<ServerSession<kTls>>,
                            public wscore::SessionCore<ServerSession<kTls>, ServerStream<kTls>> {
  using Base = wscore::SessionCore<ServerSession<kTls>, ServerStream<kTls>>;
  // SessionCore calls the private hooks below through the derived type.
  friend Base;

 public:
  ServerSession(Core& core, ConnectionId id, tcp::socket socket, std::string remote,
                std::string local, ssl::context* tls)
      : Base(core.mutex, outbox, core.limits, gDrops),
        core_(core),
        id_(id),
        remote_(std::move(remote)),
        local_(std::move(local)),
        handshakeTimer_(core.ioc),
        closeTimer_(core.ioc),
        httpBuffer_(kMaxRequestHeaderBytes) {
    if constexpr (kTls) {
      this->ws_.emplace(std::move(socket), *tls);
    } else {
      this->ws_.emplace(std::move(socket));
    }
  }

  // Arms one timer for the whole way to an open WebSocket, then does the TLS handshake if there is
  // one and reads the HTTP request. A client that stalls in either step is dropped when the timer
  // expires.
  void Start() override {
    handshakeTimer_.expires_after(core_.options.handshakeTimeout);
    handshakeTimer_.async_wait([self = this->shared_from_this()](ErrorCode ec) {
      // Cancelling cannot recall an expiry that is already queued, so open() is checked too;
      // otherwise a connection accepted at the last moment would be dropped.
      if (!ec && !self->open()) self->HandshakeFailed();
    });
    if constexpr (kTls) {
      this->ws_->next_layer().async_handshake(ssl::stream_base::server,
                                              [self = this->shared_from_this()](ErrorCode ec) {
                                                if (ec) return self->HandshakeFailed();
                                                self->ReadRequest();
                                              });
    } else {
      ReadRequest();
    }
  }

  void Kick() override { Base::Kick(); }

  void ResumeRead() override { Base::ResumeRead(); }

  // Only the first request counts. A connection that is not open yet has no closing handshake to
  // perform and is ended at once; an open one gets handshakeTimeout to finish it, so a peer that
  // never answers cannot hold the session.
  void Close(std::uint16_t code) override {
    if (this->done() || this->closeRequested()) return;
    this->RequestClose(code);
    if (!this->open()) return Terminate(kAbnormalClosure, "closed by the server");
    closeTimer_.expires_after(core_.options.handshakeTimeout);
    closeTimer_.async_wait([self = this->shared_from_this()](ErrorCode ec) {
      if (!ec) self->Terminate(kAbnormalClosure, "the closing handshake timed out");
    });
    // A WebSocket stream takes one write at a time, so nothing is started here while one is
    // running.
    if (!this->writing()) Kick();
  }

  void Abort(std::string reason) override { Terminate(kAbnormalClosure, std::move(reason)); }

  // Called by Stop after the worker has been joined and the connection table emptied, which is why
  // it neither queues a Closed event nor looks for its own entry as Terminate does.
  void Shutdown() override {
    this->MarkDone();
    this->DropTcp();
  }

 private:
  // Hooks of the shared session core.
  bool QueueMessage(std::span<const std::uint8_t> bytes) {
    // The copy is made before taking the lock, which the polling thread waits on.
    Event event{
        EventKind::Message, id_, 0, {}, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), {}};
    std::lock_guard lock(core_.mutex);
    const bool keepReading = core_.events.PushMessage(std::move(event), bytes.size(), core_.limits);
    core_.Queued();
    // Added under the same lock as the message. Poll takes the events and this list together, so
    // it cannot empty the inbox and miss the session that was waiting for room. The weak pointer
    // lets a paused session end meanwhile.
    if (!keepReading) core_.paused.push_back(this->weak_from_this());
    return keepReading;
  }

  void OnTooBig() {
    Terminate(kMessageTooBig, "an incoming message was over the " +
                                  std::to_string(core_.options.maxMessageBytes) + "-byte limit");
  }

  void OnPeerClosed(std::uint16_t code, const std::string&) {
    Terminate(code, "closed by the client");
  }

  void OnLost(ErrorCode ec) { Terminate(kAbnormalClosure, "connection lost: " + ec.message()); }

  void OnSendFailed(ErrorCode ec) {
    Terminate(kAbnormalClosure, "sending failed: " + ec.message());
  }

  void OnClosingDone(ErrorCode ec) {
    // An error after the peer's close frame has arrived still counts as an orderly close, as when
    // the connection breaks right after it. Only when no close code was received is the result
    // abnormal.
    if (ec && this->ws_->reason().code == websocket::close_code::none) {
      return Terminate(kAbnormalClosure, "closing failed");
    }
    Terminate(this->closeCode(), "closed by the server");
  }

  void HandshakeFailed() {
    gDrops.Drop(kHandshakeFailed);
    // The reason stays empty because the listener never saw this connection and gets no Closed
    // event for it.
    Terminate(kAbnormalClosure, "");
  }

  // Reads the upgrade request separately instead of leaving it to async_accept, so that OnRequest
  // can check the path and choose the answer before the WebSocket handshake.
  void ReadRequest() {
    parser_.emplace();
    parser_->header_limit(kMaxRequestHeaderBytes);
    http::async_read(
        this->ws_->next_layer(), httpBuffer_, *parser_,
        [self = this->shared_from_this()](ErrorCode ec, std::size_t) { self->OnRequest(ec); });
  }

  void OnRequest(ErrorCode ec) {
    // The handshake timer may have ended the session while the read was pending.
    if (this->done()) return;
    if (ec) return HandshakeFailed();
    const auto& request = parser_->get();
    if (!websocket::is_upgrade(request)) {
      gDrops.Drop(kNotUpgrade);
      return Reject(kUpgradeRequired);
    }
    std::string_view target(request.target().data(), request.target().size());
    // The query is not part of the comparison: with the path "/ws", a target of "/ws?v=2" matches.
    // Without a '?', find returns npos and the whole target is compared.
    if (target.substr(0, target.find('?')) != core_.options.path) {
      gDrops.Drop(kUnknownPath);
      return Reject(kNotFound);
    }
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = core_.options.handshakeTimeout;
    // An idle timeout of 0 turns both the timeout and the pings off. Otherwise the pings give a
    // quiet but living client something to answer, so only an unresponsive one runs into the
    // timeout.
    if (core_.options.idleTimeout.count() > 0) {
      timeouts.idle_timeout = core_.options.idleTimeout;
      timeouts.keep_alive_pings = true;
    } else {
      timeouts.idle_timeout = websocket::stream_base::none();
      timeouts.keep_alive_pings = false;
    }
    this->ws_->set_option(timeouts);
    this->ws_->set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "Skarvel"); }));
    wscore::UseBinaryMessages(*this->ws_, core_.options.maxMessageBytes);
    this->ws_->async_accept(
        request, [self = this->shared_from_this()](ErrorCode ec) { self->OnAccepted(ec); });
  }

  // Answers a refused request with a fixed HTTP response and drops the connection. Written as
  // plain text: the refusals are constant, and this keeps the HTTP serializer out of the build.
  void Reject(const char* response) {
    // The buffer refers to the text without copying it, so response must outlive the write, as the
    // constants do. The handshake timer is still running and ends the session if the client does
    // not take the answer.
    asio::async_write(this->ws_->next_layer(), asio::buffer(response, std::strlen(response)),
                      [self = this->shared_from_this()](ErrorCode, std::size_t) {
                        self->Terminate(kAbnormalClosure, "");
                      });
  }

  void OnAccepted(ErrorCode ec) {
    if (this->done()) return;
    if (ec) return HandshakeFailed();
    this->MarkOpen();
    handshakeTimer_.cancel();
    {
      // Connected is queued before StartRead, so no message of this connection can come ahead of
      // it in the inbox. The outbox starts accepting under the same lock, so by the time the
      // listener learns the ID, Send already works.
      std::lock_guard lock(core_.mutex);
      outbox.accepting = true;
      core_.events.Push(Event{EventKind::Connected, id_, 0, remote_, {}, local_});
      core_.Queued();
    }
    this->StartRead();
  }

  // Drops the TCP connection, forgets the connection and, if the listener saw it open, queues
  // its Closed event. Later completions see done().
  void Terminate(std::uint16_t code, std::string reason) {
    // A timer, a failed read and a failed write can each report the end of the same connection;
    // the first one decides the code and reason, and the rest return here.
    if (this->done()) return;
    this->MarkDone();
    handshakeTimer_.cancel();
    closeTimer_.cancel();
    this->DropTcp();
    std::shared_ptr<Session> keep;  // released after the lock, not inside it
    std::lock_guard lock(core_.mutex);
    // Done under the lock because Send fills the outbox from the caller's thread.
    outbox.Clear();
    if (this->open()) {
      core_.events.Push(Event{EventKind::Closed, id_, code, std::move(reason), {}, {}});
      core_.Queued();
    }
    auto it = core_.connections.find(id_);
    if (it != core_.connections.end()) {
      keep = std::move(it->second);
      core_.connections.erase(it);
    }
  }

  Core& core_;
  const ConnectionId id_;
  const std::string remote_;
  const std::string local_;
  asio::steady_timer handshakeTimer_;  // TLS and HTTP upgrade; the stream's own timeouts after
  asio::steady_timer closeTimer_;
  beast::flat_buffer httpBuffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
};

// Brings the options into range before Core stores them as const: at least one connection, a
// handshake timeout of at least 1 ms, a negative idle timeout raised to 0 (off), and a path that
// starts with a slash, so "ws" becomes "/ws" and an empty path "/".
WebSocketServer::Options Checked(WebSocketServer::Options options) {
  using std::chrono::milliseconds;
  options.maxConnections = std::max<std::size_t>(options.maxConnections, 1);
  wscore::CheckLimits(options);
  options.handshakeTimeout = wscore::AtLeast(options.handshakeTimeout, milliseconds(1));
  options.idleTimeout = wscore::AtLeast(options.idleTimeout, milliseconds(0));
  if (options.path.empty() || options.path.front() != '/') options.path = "/" + options.path;
  return options;
}

}  // namespace

struct WebSocketServer::Impl {
  explicit Impl(Options options) : core(Checked(std::move(options))) {}

  // Keeps one accept pending; OnAccept calls it again after each socket, or after the retry delay
  // when accepting failed. The raw this is enough because the worker is joined before Impl is
  // destroyed.
  void Accept() {
    acceptor->async_accept(
        [this](ErrorCode ec, tcp::socket socket) { OnAccept(ec, std::move(socket)); });
  }

  void OnAccept(ErrorCode ec, tcp::socket socket) {
    // The acceptor was closed or destroyed, so the chain ends. This also covers an accept left
    // over from a Start that could not create its thread, which completes once a later Start runs
    // the io_context.
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors and the like: wait a little instead of spinning.
      gDrops.Drop(kAcceptFailed);
      retryTimer->expires_after(kAcceptRetryDelay);
      retryTimer->async_wait([this](ErrorCode waitError) {
        if (!waitError) Accept();
      });
      return;
    }
    std::size_t count;
    {
      std::lock_guard lock(core.mutex);
      // Includes connections still in their handshake. Entries are added and removed on this
      // thread while it runs, so the count cannot grow before the emplace below and the limit is
      // exact.
      count = core.connections.size();
    }
    ErrorCode endpointError;
    auto remote = socket.remote_endpoint(endpointError);
    tcp::endpoint local;
    if (!endpointError) local = socket.local_endpoint(endpointError);
    // An endpoint error means that the peer has already gone; such a socket is closed without
    // being counted as over the limit.
    if (count >= core.options.maxConnections || endpointError) {
      if (!endpointError) gDrops.Drop(kOverConnectionLimit);
      ErrorCode ignored;
      socket.close(ignored);
      return Accept();
    }
    ErrorCode ignored;
    // Sends small messages at once instead of holding them back to be combined; failure to set it
    // is harmless to correctness and ignored.
    socket.set_option(tcp::no_delay(true), ignored);
    ConnectionId id = nextId++;
    std::shared_ptr<Session> session;
    std::string address = remote.address().to_string();
    // An IPv4 peer of a dual-stack listener reached our IPv4 address: name it as such.
    auto ours = local.address();
    if (ours.is_v6() && ours.to_v6().is_v4_mapped()) {
      ours = asio::ip::make_address_v4(asio::ip::v4_mapped, ours.to_v6());
    }
    std::string localAddress = ours.to_string();
    if (tls) {
      session = std::make_shared<ServerSession<true>>(
          core, id, std::move(socket), std::move(address), std::move(localAddress), tls.get());
    } else {
      session = std::make_shared<ServerSession<false>>(
          core, id, std::move(socket), std::move(address), std::move(localAddress), nullptr);
    }
    {
      // Registered before Start, so that Terminate finds the entry to erase however early the
      // connection fails.
      std::lock_guard lock(core.mutex);
      core.connections.emplace(id, session);
    }
    session->Start();
    Accept();
  }

  template <class Work>
  void Post(Work work) {
    asio::post(core.ioc, std::move(work));
  }

  std::unique_ptr<ssl::context> tls;  // outlives every session, which may use it
  // Declared before the acceptor, timer and work guard, which are therefore destroyed first, while
  // the io_context they use still exists.
  Core core;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> retryTimer;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread worker;
  ConnectionId nextId = 1;  // worker thread only
  std::uint16_t port = 0;
  bool started = false;
  bool stopped = false;
  // Handed to DeliverBatch by Poll. The destructor sets the flag it points to, which tells the
  // delivery loop that a listener destroyed the server; Poll also takes a non-null value as a sign
  // that it is being called from inside a delivery.
  bool* destroyedDuringPoll = nullptr;
};

WebSocketServer::WebSocketServer() : WebSocketServer(Options{}) {}

WebSocketServer::WebSocketServer(Options options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

WebSocketServer::~WebSocketServer() {
  if (impl_->destroyedDuringPoll != nullptr) *impl_->destroyedDuringPoll = true;
  Stop();
}

// Sets up TLS, the listening socket and the worker in that order, and on failure returns false
// with a text in error. started is set only at the end, so a failed call can be repeated, but a
// second call after a success is refused.
bool WebSocketServer::Start(std::string& error) {
  Impl& impl = *impl_;
  if (impl.started) {
    error = "the server was already started";
    return false;
  }
  const Options& options = impl.core.options;

  // One of the two PEM texts is enough to ask for TLS, so a configuration with only a certificate
  // or only a key fails to start instead of silently serving unencrypted.
  if (!options.tlsCertificateChainPem.empty() || !options.tlsPrivateKeyPem.empty()) {
    auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
    context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                         ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                         ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    ErrorCode ec;
    context->use_certificate_chain(asio::buffer(options.tlsCertificateChainPem), ec);
    if (ec) {
      error = "the TLS certificate chain is not valid PEM";
      return false;
    }
    context->use_private_key(asio::buffer(options.tlsPrivateKeyPem), ssl::context::pem, ec);
    if (ec || SSL_CTX_check_private_key(context->native_handle()) != 1) {
      error = "the TLS private key is not valid PEM or does not match the certificate";
      return false;
    }
    impl.tls = std::move(context);
  }

  ErrorCode ec;
  // Parses a literal address and resolves no names, so "localhost" is refused.
  auto address = asio::ip::make_address(options.address, ec);
  if (ec) {
    error = "the bind address " + options.address + " is not an IP address";
    return false;
  }
  tcp::endpoint endpoint(address, options.port);
  auto where = [&] { return options.address + " port " + std::to_string(options.port); };
  impl.acceptor.emplace(impl.core.ioc);
  impl.acceptor->open(endpoint.protocol(), ec);
  // Must precede bind to have an effect: it lets a restarted server take the port while old
  // connections still linger in the system. Each step runs only if the one before succeeded, so ec
  // keeps the first error for the message.
  if (!ec) impl.acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl.acceptor->bind(endpoint, ec);
  if (!ec) impl.acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "could not listen on " + where() + ": " + ec.message();
    impl.acceptor.reset();
    return false;
  }
  // Asks the socket because a configured port of 0 lets the system choose one. It is read before
  // the worker exists.
  impl.port = impl.acceptor->local_endpoint(ec).port();
  impl.retryTimer.emplace(impl.core.ioc);
  // Keeps the io_context from running out of work and returning while nothing is pending.
  impl.work.emplace(impl.core.ioc.get_executor());
  impl.Accept();
  try {
    impl.worker = std::thread([&impl] {
      Utils::NameThisThread("skarvel-ws-srv");
      wscore::RunUntilStopped(impl.core.ioc, [](const char* what) {
        std::fprintf(stderr, "skarvel server: WebSocket worker error: %s\n", what);
      });
    });
  } catch (const std::system_error&) {
    error = "could not start the network thread";
    impl.work.reset();
    impl.acceptor.reset();
    impl.retryTimer.reset();
    return false;
  }
  impl.started = true;
  return true;
}

// Stops the worker first and tears the sessions down afterwards, so nothing else touches them.
// Handlers still pending are not run and queued events are discarded, so the listener gets no
// Closed events for the connections that end here. It must not be called on the worker, for
// instance from onEvent, because it joins that thread. Without a successful Start, or when
// repeated, it does nothing.
void WebSocketServer::Stop() {
  Impl& impl = *impl_;
  if (!impl.started || impl.stopped) return;
  impl.stopped = true;
  impl.work.reset();
  impl.core.ioc.stop();
  impl.worker.join();
  // The worker is gone: its objects can be torn down from here.
  std::unordered_map<ConnectionId, std::shared_ptr<Session>> connections;
  {
    std::lock_guard lock(impl.core.mutex);
    // Swapped out so that the sessions are shut down and released without the lock held.
    connections.swap(impl.core.connections);
    impl.core.events.Clear();
    impl.core.paused.clear();
  }
  for (auto& [id, session] : connections) session->Shutdown();
  connections.clear();
  ErrorCode ignored;
  impl.acceptor->close(ignored);
  impl.port = 0;
}

std::uint16_t WebSocketServer::Port() const { return impl_->port; }

// True means queued, not delivered. False means that the connection is unknown, not accepting, or
// has just overflowed its queue; an overflow also ends the connection, since dropping single
// messages would leave an unnoticed gap in the stream.
bool WebSocketServer::Send(ConnectionId connection, std::span<const std::uint8_t> bytes) {
  Impl& impl = *impl_;
  std::shared_ptr<Session> session;
  bool overflow = false;
  bool kick = false;
  {
    std::lock_guard lock(impl.core.mutex);
    auto it = impl.core.connections.find(connection);
    if (it == impl.core.connections.end() || !it->second->outbox.accepting) return false;
    session = it->second;
    wscore::Outbox& outbox = session->outbox;
    const auto added = outbox.Add(bytes, impl.core.limits);
    overflow = added == wscore::Outbox::Added::Full;
    // Makes later calls fail right away, so the abort is posted only once.
    if (overflow) outbox.accepting = false;
    kick = added == wscore::Outbox::Added::QueuedKick;
  }
  if (overflow) {
    gDrops.Drop(kSendQueueFull);
    impl.Post([session] { session->Abort("the send queue was full: the client is not reading"); });
    return false;
  }
  if (kick) impl.Post([session] { session->Kick(); });
  return true;
}

// Sending is refused from this moment, although the worker performs the close later. Events
// already queued stay in the inbox, so the listener can still receive messages from a connection
// it has closed. An unknown ID is ignored.
void WebSocketServer::Close(ConnectionId connection, std::uint16_t code) {
  Impl& impl = *impl_;
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(impl.core.mutex);
    auto it = impl.core.connections.find(connection);
    if (it == impl.core.connections.end()) return;
    session = it->second;
    session->outbox.accepting = false;
  }
  if (!wscore::IsSendableCloseCode(code)) code = wscore::kNormalClosure;
  impl.Post([session, code] { session->Close(code); });
}

// Also counts connections still in their handshake, which the listener has not been told about.
std::size_t WebSocketServer::ConnectionCount() const {
  std::lock_guard lock(impl_->core.mutex);
  return impl_->core.connections.size();
}

// Takes all queued events in one step and delivers them after releasing the lock, so the listener
// may call Send and Close, which take the same mutex. A call from inside a delivery returns 0,
// which keeps the batches in order.
std::size_t WebSocketServer::Poll(WebSocketServerListener& listener) {
  Impl& impl = *impl_;
  if (impl.destroyedDuringPoll != nullptr) return 0;
  std::deque<Event> batch;
  std::vector<std::weak_ptr<Session>> paused;
  {
    std::lock_guard lock(impl.core.mutex);
    impl.core.events.TakeAll(batch);
    paused.swap(impl.core.paused);
  }
  // The inbox has just been emptied, so paused sessions can read again while the listener is still
  // working through this batch.
  if (!paused.empty()) {
    impl.Post([paused = std::move(paused)] {
      for (const auto& weak : paused) {
        if (auto session = weak.lock()) session->ResumeRead();
      }
    });
  }

  return wscore::DeliverBatch(batch, impl.destroyedDuringPoll, [&listener](Event& event) {
    switch (event.kind) {
      case EventKind::Connected:
        listener.OnConnected(event.connection, event.text, event.local);
        break;
      case EventKind::Message:
        listener.OnMessage(event.connection, event.bytes);
        break;
      case EventKind::Closed:
        listener.OnClosed(event.connection, event.code, event.text);
        break;
    }
    return true;
  });
}

}  // namespace server
