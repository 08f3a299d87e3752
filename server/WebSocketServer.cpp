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

namespace server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

constexpr std::uint16_t kNoStatusReceived = 1005;
constexpr std::uint16_t kAbnormalClosure = 1006;
constexpr std::uint16_t kMessageTooBig = 1009;
constexpr std::size_t kMaxRequestHeaderBytes = 8 * 1024;
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(50);
constexpr const char* kNotFound =
    "HTTP/1.1 404 Not Found\r\nServer: Skarvel\r\nContent-Type: text/plain\r\n"
    "Content-Length: 34\r\nConnection: close\r\n\r\nno WebSocket service at this path\n";
constexpr const char* kUpgradeRequired =
    "HTTP/1.1 426 Upgrade Required\r\nServer: Skarvel\r\nUpgrade: websocket\r\n"
    "Content-Type: text/plain\r\nContent-Length: 32\r\nConnection: close\r\n\r\n"
    "a WebSocket upgrade is required\n";

// Counts one kind of refused or dropped input; logs at most one line per 10 seconds with the
// running count, so a hostile peer cannot flood the log.
class DropCounter {
 public:
  explicit DropCounter(const char* what) : what_(what) {}

  void Count() {
    std::uint64_t total = ++count_;
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    auto last = lastLog_.load(std::memory_order_relaxed);
    constexpr auto kGap = std::chrono::steady_clock::duration(std::chrono::seconds(10)).count();
    if (last != 0 && now - last < kGap) return;
    if (!lastLog_.compare_exchange_strong(last, now)) return;
    std::fprintf(stderr, "skarvel server: %s (%llu so far)\n", what_,
                 static_cast<unsigned long long>(total));
  }

 private:
  const char* what_;
  std::atomic<std::uint64_t> count_{0};
  std::atomic<std::chrono::steady_clock::rep> lastLog_{0};
};

DropCounter gOverConnectionLimit("refused a connection: the connection limit is reached");
DropCounter gUnknownPath("refused a WebSocket request for an unknown path");
DropCounter gNotUpgrade("refused an HTTP request that is not a WebSocket upgrade");
DropCounter gHandshakeFailed("dropped a connection whose TLS or WebSocket handshake failed");
DropCounter gTextMessages("dropped an incoming WebSocket text message (binary only)");
DropCounter gSendQueueOverflows("dropped a connection whose send queue was full");
DropCounter gAcceptErrors("accepting a connection failed");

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
  // After an event was queued (under the lock): tells a waiting caller.
  void Queued() const {
    if (options.onEvent) options.onEvent();
  }
  asio::io_context ioc{1};
  std::mutex mutex;
  std::deque<Event> events;
  std::size_t queuedMessages = 0;
  std::size_t queuedMessageBytes = 0;
  std::vector<std::weak_ptr<Session>> paused;  // stopped reading until Poll() makes room
  std::unordered_map<ConnectionId, std::shared_ptr<Session>> connections;
};

// The worker-side half of one connection. Member functions run on the worker thread, except
// that the caller's thread reads and fills `outbox` under Core::mutex.
class Session {
 public:
  struct Outbox {
    std::deque<std::vector<std::uint8_t>> sends;
    std::size_t pending = 0;  // in `sends` plus the one being written
    std::size_t pendingBytes = 0;
    bool kickPosted = false;
    bool accepting = false;  // open and not closing: Send() may queue
  };

  virtual ~Session() = default;
  virtual void Start() = 0;
  virtual void Kick() = 0;
  virtual void ResumeRead() = 0;
  virtual void Close(std::uint16_t code) = 0;
  virtual void Abort(std::string reason) = 0;
  virtual void Shutdown() = 0;  // the server stops: close the socket, no events

  Outbox outbox;
};

template <bool kTls>
class ServerSession final : public Session,
                            public std::enable_shared_from_this<ServerSession<kTls>> {
  using Stream = std::conditional_t<kTls, websocket::stream<ssl::stream<tcp::socket>>,
                                    websocket::stream<tcp::socket>>;

 public:
  ServerSession(Core& core, ConnectionId id, tcp::socket socket, std::string remote,
                std::string local, ssl::context* tls)
      : core_(core),
        id_(id),
        remote_(std::move(remote)),
        local_(std::move(local)),
        handshakeTimer_(core.ioc),
        closeTimer_(core.ioc),
        httpBuffer_(kMaxRequestHeaderBytes) {
    if constexpr (kTls) {
      ws_.emplace(std::move(socket), *tls);
    } else {
      ws_.emplace(std::move(socket));
    }
  }

  void Start() override {
    handshakeTimer_.expires_after(core_.options.handshakeTimeout);
    handshakeTimer_.async_wait([self = this->shared_from_this()](ErrorCode ec) {
      if (!ec && !self->connected_) self->HandshakeFailed();
    });
    if constexpr (kTls) {
      ws_->next_layer().async_handshake(ssl::stream_base::server,
                                        [self = this->shared_from_this()](ErrorCode ec) {
                                          if (ec) return self->HandshakeFailed();
                                          self->ReadRequest();
                                        });
    } else {
      ReadRequest();
    }
  }

  void Kick() override {
    bool have = false;
    {
      std::lock_guard lock(core_.mutex);
      outbox.kickPosted = false;
      if (!done_ && connected_ && !writing_ && !closing_ && !outbox.sends.empty()) {
        current_ = std::move(outbox.sends.front());
        outbox.sends.pop_front();
        have = true;
      }
    }
    if (done_ || !connected_ || writing_ || closing_) return;
    if (!have) {
      if (closeRequested_) StartClose();
      return;
    }
    writing_ = true;
    ws_->async_write(
        asio::buffer(current_),
        [self = this->shared_from_this()](ErrorCode ec, std::size_t) { self->OnWritten(ec); });
  }

  void ResumeRead() override { StartRead(); }

  void Close(std::uint16_t code) override {
    if (done_ || closeRequested_) return;
    closeRequested_ = true;
    closeCode_ = code;
    if (!connected_) return Terminate(kAbnormalClosure, "closed by the server");
    closeTimer_.expires_after(core_.options.handshakeTimeout);
    closeTimer_.async_wait([self = this->shared_from_this()](ErrorCode ec) {
      if (!ec) self->Terminate(kAbnormalClosure, "the closing handshake timed out");
    });
    if (!writing_) Kick();
  }

  void Abort(std::string reason) override { Terminate(kAbnormalClosure, std::move(reason)); }

  void Shutdown() override {
    done_ = true;
    ErrorCode ignored;
    beast::get_lowest_layer(*ws_).close(ignored);
  }

 private:
  void HandshakeFailed() {
    gHandshakeFailed.Count();
    Terminate(kAbnormalClosure, "");
  }

  void ReadRequest() {
    parser_.emplace();
    parser_->header_limit(kMaxRequestHeaderBytes);
    http::async_read(
        ws_->next_layer(), httpBuffer_, *parser_,
        [self = this->shared_from_this()](ErrorCode ec, std::size_t) { self->OnRequest(ec); });
  }

  void OnRequest(ErrorCode ec) {
    if (done_) return;
    if (ec) return HandshakeFailed();
    const auto& request = parser_->get();
    if (!websocket::is_upgrade(request)) {
      gNotUpgrade.Count();
      return Reject(kUpgradeRequired);
    }
    std::string_view target(request.target().data(), request.target().size());
    if (target.substr(0, target.find('?')) != core_.options.path) {
      gUnknownPath.Count();
      return Reject(kNotFound);
    }
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = core_.options.handshakeTimeout;
    if (core_.options.idleTimeout.count() > 0) {
      timeouts.idle_timeout = core_.options.idleTimeout;
      timeouts.keep_alive_pings = true;
    } else {
      timeouts.idle_timeout = websocket::stream_base::none();
      timeouts.keep_alive_pings = false;
    }
    ws_->set_option(timeouts);
    ws_->set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "Skarvel"); }));
    ws_->read_message_max(core_.options.maxMessageBytes);
    ws_->binary(true);
    ws_->auto_fragment(false);  // one frame per message
    ws_->async_accept(request,
                      [self = this->shared_from_this()](ErrorCode ec) { self->OnAccepted(ec); });
  }

  // Answers a refused request with a fixed HTTP response and drops the connection. Written as
  // plain text: the refusals are constant, and this keeps the HTTP serializer out of the build.
  void Reject(const char* response) {
    asio::async_write(ws_->next_layer(), asio::buffer(response, std::strlen(response)),
                      [self = this->shared_from_this()](ErrorCode, std::size_t) {
                        self->Terminate(kAbnormalClosure, "");
                      });
  }

  void OnAccepted(ErrorCode ec) {
    if (done_) return;
    if (ec) return HandshakeFailed();
    connected_ = true;
    handshakeTimer_.cancel();
    {
      std::lock_guard lock(core_.mutex);
      outbox.accepting = true;
      core_.events.push_back(Event{EventKind::Connected, id_, 0, remote_, {}, local_});
      core_.Queued();
    }
    StartRead();
  }

  void StartRead() {
    if (done_ || !connected_ || reading_ || closing_) return;
    reading_ = true;
    ws_->async_read(buffer_, [self = this->shared_from_this()](ErrorCode ec, std::size_t) {
      self->OnRead(ec);
    });
  }

  void OnRead(ErrorCode ec) {
    reading_ = false;
    if (done_) return;
    if (ec == websocket::error::message_too_big) {
      return Terminate(kMessageTooBig, "an incoming message was over the " +
                                           std::to_string(core_.options.maxMessageBytes) +
                                           "-byte limit");
    }
    // A close frame from the client ends the connection cleanly even when the TCP teardown
    // that follows it fails.
    const auto& reason = ws_->reason();
    if (ec == websocket::error::closed || (ec && reason.code != websocket::close_code::none)) {
      auto code = static_cast<std::uint16_t>(reason.code);
      return Terminate(code == 0 ? kNoStatusReceived : code, "closed by the client");
    }
    if (ec) {
      if (closing_) return;  // the closing handshake reports the outcome
      return Terminate(kAbnormalClosure, "connection lost: " + ec.message());
    }
    bool keepReading = true;
    if (!ws_->got_binary()) {
      gTextMessages.Count();
    } else {
      auto data = buffer_.cdata();
      const auto* begin = static_cast<const std::uint8_t*>(data.data());
      Event event{EventKind::Message,
                  id_,
                  0,
                  {},
                  std::vector<std::uint8_t>(begin, begin + data.size()),
                  {}};
      std::lock_guard lock(core_.mutex);
      core_.queuedMessages += 1;
      core_.queuedMessageBytes += event.bytes.size();
      core_.events.push_back(std::move(event));
      core_.Queued();
      keepReading = core_.queuedMessages < core_.options.maxQueuedEvents &&
                    core_.queuedMessageBytes < core_.options.maxQueuedEventBytes;
      if (!keepReading) core_.paused.push_back(this->weak_from_this());
    }
    buffer_.clear();
    if (keepReading) StartRead();
  }

  void OnWritten(ErrorCode ec) {
    writing_ = false;
    if (done_) return;
    {
      std::lock_guard lock(core_.mutex);
      outbox.pending -= 1;
      outbox.pendingBytes -= current_.size();
    }
    current_.clear();
    if (ec) return Terminate(kAbnormalClosure, "sending failed: " + ec.message());
    Kick();
  }

  void StartClose() {
    if (closing_ || done_) return;
    closing_ = true;
    ws_->async_close(websocket::close_reason(closeCode_),
                     [self = this->shared_from_this()](ErrorCode ec) {
                       if (ec && self->ws_->reason().code == websocket::close_code::none) {
                         return self->Terminate(kAbnormalClosure, "closing failed");
                       }
                       self->Terminate(self->closeCode_, "closed by the server");
                     });
  }

  // Drops the TCP connection, forgets the connection and, if the listener saw it open, queues
  // its Closed event. Later completions see done_.
  void Terminate(std::uint16_t code, std::string reason) {
    if (done_) return;
    done_ = true;
    handshakeTimer_.cancel();
    closeTimer_.cancel();
    ErrorCode ignored;
    beast::get_lowest_layer(*ws_).close(ignored);
    std::shared_ptr<Session> keep;  // released after the lock, not inside it
    std::lock_guard lock(core_.mutex);
    outbox.accepting = false;
    outbox.sends.clear();
    outbox.pending = 0;
    outbox.pendingBytes = 0;
    if (connected_) {
      core_.events.push_back(Event{EventKind::Closed, id_, code, std::move(reason), {}, {}});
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
  std::optional<Stream> ws_;
  asio::steady_timer handshakeTimer_;  // TLS and HTTP upgrade; the stream's own timeouts after
  asio::steady_timer closeTimer_;
  beast::flat_buffer httpBuffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  beast::flat_buffer buffer_;
  std::vector<std::uint8_t> current_;
  std::uint16_t closeCode_ = 1000;
  bool connected_ = false;
  bool reading_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool closeRequested_ = false;
  bool done_ = false;
};

WebSocketServer::Options Checked(WebSocketServer::Options options) {
  using std::chrono::milliseconds;
  options.maxConnections = std::max<std::size_t>(options.maxConnections, 1);
  options.maxMessageBytes = std::max<std::size_t>(options.maxMessageBytes, 1);
  options.maxQueuedSendMessages = std::max<std::size_t>(options.maxQueuedSendMessages, 1);
  options.maxQueuedSendBytes = std::max<std::size_t>(options.maxQueuedSendBytes, 1);
  options.maxQueuedEvents = std::max<std::size_t>(options.maxQueuedEvents, 1);
  options.maxQueuedEventBytes = std::max<std::size_t>(options.maxQueuedEventBytes, 1);
  options.handshakeTimeout = std::max(options.handshakeTimeout, milliseconds(1));
  options.idleTimeout = std::max(options.idleTimeout, milliseconds(0));
  if (options.path.empty() || options.path.front() != '/') options.path = "/" + options.path;
  return options;
}

}  // namespace

struct WebSocketServer::Impl {
  explicit Impl(Options options) : core(Checked(std::move(options))) {}

  void Accept() {
    acceptor->async_accept(
        [this](ErrorCode ec, tcp::socket socket) { OnAccept(ec, std::move(socket)); });
  }

  void OnAccept(ErrorCode ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors and the like: wait a little instead of spinning.
      gAcceptErrors.Count();
      retryTimer->expires_after(kAcceptRetryDelay);
      retryTimer->async_wait([this](ErrorCode waitError) {
        if (!waitError) Accept();
      });
      return;
    }
    std::size_t count;
    {
      std::lock_guard lock(core.mutex);
      count = core.connections.size();
    }
    ErrorCode endpointError;
    auto remote = socket.remote_endpoint(endpointError);
    tcp::endpoint local;
    if (!endpointError) local = socket.local_endpoint(endpointError);
    if (count >= core.options.maxConnections || endpointError) {
      if (!endpointError) gOverConnectionLimit.Count();
      ErrorCode ignored;
      socket.close(ignored);
      return Accept();
    }
    ErrorCode ignored;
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
  Core core;
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> retryTimer;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread worker;
  ConnectionId nextId = 1;  // worker thread only
  std::uint16_t port = 0;
  bool started = false;
  bool stopped = false;
  bool* destroyedDuringPoll = nullptr;
};

WebSocketServer::WebSocketServer() : WebSocketServer(Options{}) {}

WebSocketServer::WebSocketServer(Options options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

WebSocketServer::~WebSocketServer() {
  if (impl_->destroyedDuringPoll != nullptr) *impl_->destroyedDuringPoll = true;
  Stop();
}

bool WebSocketServer::Start(std::string& error) {
  Impl& impl = *impl_;
  if (impl.started) {
    error = "the server was already started";
    return false;
  }
  const Options& options = impl.core.options;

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
  auto address = asio::ip::make_address(options.address, ec);
  if (ec) {
    error = "the bind address " + options.address + " is not an IP address";
    return false;
  }
  tcp::endpoint endpoint(address, options.port);
  auto where = [&] { return options.address + " port " + std::to_string(options.port); };
  impl.acceptor.emplace(impl.core.ioc);
  impl.acceptor->open(endpoint.protocol(), ec);
  if (!ec) impl.acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl.acceptor->bind(endpoint, ec);
  if (!ec) impl.acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "could not listen on " + where() + ": " + ec.message();
    impl.acceptor.reset();
    return false;
  }
  impl.port = impl.acceptor->local_endpoint(ec).port();
  impl.retryTimer.emplace(impl.core.ioc);
  impl.work.emplace(impl.core.ioc.get_executor());
  impl.Accept();
  try {
    impl.worker = std::thread([&impl] {
      for (;;) {
        try {
          impl.core.ioc.run();
          return;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "skarvel server: WebSocket worker error: %s\n", e.what());
        }
      }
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
    connections.swap(impl.core.connections);
    impl.core.events.clear();
    impl.core.paused.clear();
  }
  for (auto& [id, session] : connections) session->Shutdown();
  connections.clear();
  ErrorCode ignored;
  impl.acceptor->close(ignored);
  impl.port = 0;
}

std::uint16_t WebSocketServer::Port() const { return impl_->port; }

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
    Session::Outbox& outbox = session->outbox;
    if (outbox.pending + 1 > impl.core.options.maxQueuedSendMessages ||
        outbox.pendingBytes + bytes.size() > impl.core.options.maxQueuedSendBytes) {
      overflow = true;
      outbox.accepting = false;
    } else {
      outbox.sends.emplace_back(bytes.begin(), bytes.end());
      outbox.pending += 1;
      outbox.pendingBytes += bytes.size();
      kick = !outbox.kickPosted;
      outbox.kickPosted = true;
    }
  }
  if (overflow) {
    gSendQueueOverflows.Count();
    impl.Post([session] { session->Abort("the send queue was full: the client is not reading"); });
    return false;
  }
  if (kick) impl.Post([session] { session->Kick(); });
  return true;
}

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
  // Codes a peer may not receive (1004-1006, 1015, below 1000, 1016-2999, above 4999) would make
  // the client fail the connection instead of closing it.
  bool sendable = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
                  (code >= 3000 && code <= 4999);
  if (!sendable) code = 1000;
  impl.Post([session, code] { session->Close(code); });
}

std::size_t WebSocketServer::ConnectionCount() const {
  std::lock_guard lock(impl_->core.mutex);
  return impl_->core.connections.size();
}

std::size_t WebSocketServer::Poll(WebSocketServerListener& listener) {
  Impl& impl = *impl_;
  if (impl.destroyedDuringPoll != nullptr) return 0;
  std::deque<Event> batch;
  std::vector<std::weak_ptr<Session>> paused;
  {
    std::lock_guard lock(impl.core.mutex);
    batch.swap(impl.core.events);
    paused.swap(impl.core.paused);
    impl.core.queuedMessages = 0;
    impl.core.queuedMessageBytes = 0;
  }
  if (!paused.empty()) {
    impl.Post([paused = std::move(paused)] {
      for (const auto& weak : paused) {
        if (auto session = weak.lock()) session->ResumeRead();
      }
    });
  }

  bool destroyed = false;
  impl.destroyedDuringPoll = &destroyed;
  std::size_t delivered = 0;
  for (Event& event : batch) {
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
    ++delivered;
    if (destroyed) return delivered;
  }
  impl.destroyedDuringPoll = nullptr;
  return delivered;
}

}  // namespace server
