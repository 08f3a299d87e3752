/*
 * Runs one WebSocket connection per client object on a worker thread of its own and hands the
 * results to the owner through a queue. Open checks the address and starts the thread, where a
 * session looks up the host, connects, does the TLS handshake if needed, upgrades, and then reads
 * and writes. Send and Close change owner-side or queued state and post work to the worker; Poll
 * takes the queued events and advances the owner's state as it delivers them. The two threads
 * share the event and send queues under one mutex, while the session itself is driven by the
 * worker alone.
 */
#include "net/WebSocketClient.h"

// Optimised builds with GCC 12 report a null dereference inside Asio's scheduler code inlined
// here (a false positive in the library); the warning can only be silenced for the whole file.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include <netdb.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "net/HostPolicy.h"
#include "net/WebSocketListener.h"
#include "net/WebSocketUrl.h"
#include "util/DropLog.h"
#include "util/ThreadName.h"
#include "wscore/Queues.h"
#include "wscore/SessionCore.h"

namespace net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

using wscore::kAbnormalClosure;
using wscore::kMessageTooBig;

// Dropped input of every socket: counted by reason, one line per 10 seconds at most, so a
// hostile peer cannot flood the log. Used by the workers and the main thread.
Utils::LockedDropLog gDrops("WebSocket client", 10.0);
constexpr const char* kSendQueueFull = "a connection whose send queue was full";

std::atomic<std::uint64_t> gNextSocketId{1};

enum class EventKind { Opened, Error, Closed, Message };

// `code` and `text` carry the close code and reason of a Closed event, `text` alone the message of
// an Error, and `bytes` the payload of a Message.
struct Event {
  EventKind kind;
  std::uint16_t code = 0;
  std::string text;
  std::vector<std::uint8_t> bytes;
};

// What the main thread and the worker share, all under `mutex`.
struct Shared {
  explicit Shared(const wscore::Limits& checked) : limits(checked) {}

  const wscore::Limits limits;
  std::mutex mutex;
  wscore::Inbox<Event> events;
  bool readPaused = false;  // the worker stopped reading until Poll() makes room
  wscore::Outbox sends;

  // Locks the mutex itself, so the caller must not hold it. Push is given no limits, unlike the
  // PushMessage call used for incoming messages.
  void PushControl(EventKind kind, std::uint16_t code, std::string text) {
    std::lock_guard lock(mutex);
    events.Push(Event{kind, code, std::move(text), {}});
  }
};

// Lets a detached name-lookup thread post its result only while the socket still exists.
struct Lifeline {
  // Held by the lookup thread while it posts and by the client's destructor while it clears
  // `alive`, so a post either completes before the io_context goes away or is not made.
  std::mutex mutex;
  bool alive = true;
};

// The worker-side half of a socket. Every member function runs on the worker thread.
class Session {
 public:
  virtual ~Session() = default;
  virtual void Start() = 0;
  virtual void Kick() = 0;        // write what Send() queued
  virtual void ResumeRead() = 0;  // Poll() made room in the event queue
  virtual void Close() = 0;       // the owner called Close()
  virtual void Abort() = 0;       // drop the connection; the owner already queued the Error
  virtual void Fail(std::string error) = 0;
};

// The references point into the client's Impl, so a session must not outlive it; the URL is the
// session's own copy.
struct SessionContext {
  asio::io_context& ioc;
  const WebSocketClient::Options& options;
  Shared& shared;
  std::shared_ptr<Lifeline> lifeline;
  WebSocketUrl url;
  // ws:// was allowed only because the host is local: every address it resolves to must be too.
  bool localOnly;
};

std::string Describe(const WebSocketUrl& url) {
  return (url.secure ? "wss://" : "ws://") + url.HostHeader();
}

// Trusts the system's certificate store plus the extra certificates, if given. Throws when those
// cannot be parsed, which RunWorker's catch turns into an Error and a Closed event.
std::unique_ptr<ssl::context> MakeTlsContext(const std::string& extraCaPem) {
  auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                       ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
  context->set_verify_mode(ssl::verify_peer);
  context->set_default_verify_paths();
  if (!extraCaPem.empty()) {
    ErrorCode ec;
    context->add_certificate_authority(asio::buffer(extraCaPem), ec);
    if (ec) throw std::runtime_error("the extra trusted certificates are not valid PEM");
  }
  return context;
}

template <bool kTls>
using ClientStream = std::conditional_t<kTls, websocket::stream<ssl::stream<tcp::socket>>,
                                        websocket::stream<tcp::socket>>;

// One connection, over TLS or plain TCP as `kTls` says. It advances as a chain of asynchronous
// steps, Start to OnUpgrade, after which the session core reads and writes. The completion
// handlers hold a shared pointer that keeps the session alive, and the steps test done() first,
// because a timeout, Close() or an abort may have ended the connection while an operation was
// pending.
template <bool kTls>
class ClientSession final : public Session,
                            public std::enable_shared_from_this<ClientSession<kTls>>,
                            public wscore::SessionCore<ClientSession<kTls>, ClientStream<kTls>> {
  using Base = wscore::SessionCore<ClientSession<kTls>, ClientStream<kTls>>;
  friend Base;

 public:
  // `ws_` belongs to the base class and would otherwise be destroyed after `tls_`, the context
  // that its TLS stream refers to.
  ~ClientSession() override { this->ws_.reset(); }

  ClientSession(SessionContext context, std::unique_ptr<ssl::context> tls)
      : Base(context.shared.mutex, context.shared.sends, context.shared.limits, gDrops),
        context_(std::move(context)),
        tls_(std::move(tls)),
        openTimer_(context_.ioc),
        closeTimer_(context_.ioc) {
    if constexpr (kTls) {
      this->ws_.emplace(context_.ioc, *tls_);
    } else {
      this->ws_.emplace(context_.ioc);
    }
  }

  void Start() override {
    // One timer covers the whole opening: lookup, connect, TLS and upgrade together. Cancelling it
    // completes the wait with an error, which the handler ignores.
    openTimer_.expires_after(context_.options.openTimeout);
    openTimer_.async_wait([self = this->shared_from_this()](ErrorCode ec) {
      if (!ec) self->OnOpenTimeout();
    });
    if (context_.url.HostIsIpLiteral()) {
      ErrorCode ec;
      auto address = asio::ip::make_address(context_.url.host, ec);
      if (ec) return Fail("the address " + context_.url.host + " is not usable");
      Connect({tcp::endpoint(address, context_.url.port)});
    } else {
      Resolve();
    }
  }

  void Kick() override { Base::Kick(); }

  void ResumeRead() override { Base::ResumeRead(); }

  void Close() override {
    if (this->done()) return;
    this->RequestClose(wscore::kNormalClosure);
    // Before the upgrade there is no WebSocket peer to exchange close frames with, so the attempt
    // simply ends here.
    if (!this->open()) return Finish(kAbnormalClosure, "closed before the connection opened");
    // Bounds the wait for a peer that does not answer the close. If the handshake completes first,
    // Finish cancels the timer.
    closeTimer_.expires_after(context_.options.closeTimeout);
    closeTimer_.async_wait([self = this->shared_from_this()](ErrorCode ec) {
      if (!ec) self->Finish(kAbnormalClosure, "the closing handshake timed out");
    });
    // Beast allows one outstanding write per stream, so nothing is started here while one is
    // running.
    if (!this->writing()) Kick();
  }

  void Abort() override { Finish(kAbnormalClosure, ""); }

  void Fail(std::string error) override { FailWith(std::move(error), kAbnormalClosure); }

 private:
  // Hooks of the shared session core.
  bool QueueMessage(std::span<const std::uint8_t> bytes) {
    // The copy is made before taking the lock, which the main thread waits on.
    Event event{EventKind::Message, 0, {}, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
    Shared& shared = context_.shared;
    std::lock_guard lock(shared.mutex);
    // The message and the pause flag change under the same lock. Otherwise Poll could empty the
    // queue before the flag was set, and nothing would resume reading until a later Poll.
    const bool keepReading =
        shared.events.PushMessage(std::move(event), bytes.size(), shared.limits);
    shared.readPaused = !keepReading;
    return keepReading;
  }

  void OnTooBig() {
    FailWith("an incoming message from " + Describe(context_.url) + " was over the " +
                 std::to_string(context_.options.maxMessageBytes) + "-byte limit",
             kMessageTooBig);
  }

  void OnPeerClosed(std::uint16_t code, std::string reason) { Finish(code, std::move(reason)); }

  void OnLost(ErrorCode ec) {
    Fail("the connection to " + Describe(context_.url) + " was lost: " + ec.message());
  }

  void OnSendFailed(ErrorCode ec) {
    Fail("sending to " + Describe(context_.url) + " failed: " + ec.message());
  }

  void OnClosingDone(ErrorCode ec) {
    const auto& reason = this->ws_->reason();
    // Three outcomes: an error without a close code from the peer is an abnormal closure; a code
    // from the peer, say 1000, is passed on even if an error came with it; and code 0 without an
    // error means that the peer gave none, reported as kNoStatusReceived.
    if (ec && reason.code == websocket::close_code::none) {
      return Finish(kAbnormalClosure, "the closing handshake failed: " + ec.message());
    }
    auto code = static_cast<std::uint16_t>(reason.code);
    Finish(code == 0 ? wscore::kNoStatusReceived : code, std::string(reason.reason.c_str()));
  }

  void FailWith(std::string error, std::uint16_t code) {
    // Keeps a late failure from queuing an Error after the Closed event. For a live session the
    // Error goes first and Finish then adds the Closed.
    if (this->done()) return;
    context_.shared.PushControl(EventKind::Error, 0, std::move(error));
    Finish(code, "");
  }

  // Queues the final Closed event and drops the TCP connection; later completions see done().
  void Finish(std::uint16_t code, std::string reason) {
    if (this->done()) return;
    // Marked first, so handlers that complete because of the cancellations and the dropped
    // connection below find the session done and queue nothing more.
    this->MarkDone();
    context_.shared.PushControl(EventKind::Closed, code, std::move(reason));
    openTimer_.cancel();
    closeTimer_.cancel();
    this->DropTcp();
    // Locked only now, because PushControl above takes the same non-recursive mutex. Messages
    // still waiting are discarded, since no connection is left to carry them.
    std::lock_guard lock(context_.shared.mutex);
    context_.shared.sends.Clear();
  }

  void OnOpenTimeout() {
    // The timer may already have expired, with its handler waiting in the queue, when OnUpgrade
    // cancels it; the open() test then keeps a working connection from being failed.
    if (this->done() || this->open()) return;
    Fail("opening " + Describe(context_.url) + " timed out after " +
         std::to_string(context_.options.openTimeout.count()) + " ms");
  }

  void Resolve() {
    // The lookup may outlast the session and the client, so the thread holds a weak pointer and
    // its own copies of the host, port and lifeline instead of using `this`.
    std::weak_ptr<ClientSession> weak = this->shared_from_this();
    auto executor = context_.ioc.get_executor();
    auto lifeline = context_.lifeline;
    std::string host = context_.url.host;
    std::string port = std::to_string(context_.url.port);
    // getaddrinfo cannot be cancelled; run it where nobody waits for it.
    try {
      std::thread([weak, executor, lifeline, host, port] {
        Utils::NameThisThread("skarvel-resolve");
        std::vector<tcp::endpoint> endpoints;
        std::string error;
        // AF_UNSPEC asks for IPv4 and IPv6 alike. Fixing the socket type and protocol avoids
        // repeated entries for the same address, and AI_NUMERICSERV says the port is digits, so no
        // service name is looked up.
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* list = nullptr;
        int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
        if (rc != 0) {
          error = gai_strerror(rc);
        } else {
          for (addrinfo* p = list; p != nullptr; p = p->ai_next) {
            // The address is copied as raw bytes into the endpoint, so entries of other families
            // or larger than a sockaddr_in6 are skipped before the memcpy.
            if ((p->ai_family != AF_INET && p->ai_family != AF_INET6) ||
                p->ai_addrlen > sizeof(sockaddr_in6)) {
              continue;
            }
            tcp::endpoint endpoint;
            std::memcpy(endpoint.data(), p->ai_addr, p->ai_addrlen);
            endpoint.resize(p->ai_addrlen);
            endpoints.push_back(endpoint);
          }
          freeaddrinfo(list);
        }
        // Held across the post: while `alive` is true under this lock, the destructor has not got
        // past clearing it, and the io_context behind the executor still exists.
        std::lock_guard lock(lifeline->mutex);
        if (!lifeline->alive) return;
        asio::post(executor,
                   [weak, endpoints = std::move(endpoints), error = std::move(error)]() mutable {
                     if (auto self = weak.lock()) self->OnResolved(std::move(endpoints), error);
                   });
      }).detach();
    } catch (const std::system_error&) {
      Fail("could not start the name lookup of " + context_.url.host);
    }
  }

  void OnResolved(std::vector<tcp::endpoint> endpoints, const std::string& error) {
    if (this->done()) return;
    if (!error.empty()) return Fail("could not resolve " + context_.url.host + ": " + error);
    Connect(std::move(endpoints));
  }

  void Connect(std::vector<tcp::endpoint> endpoints) {
    if (context_.localOnly) {
      // The filter works on the resolved addresses, since a local-looking name can lead elsewhere.
      // A name with one local and one remote address is tried on the local one only.
      std::erase_if(endpoints, [](const tcp::endpoint& endpoint) {
        return !IsLocalHost(endpoint.address().to_string());
      });
      if (endpoints.empty()) {
        return Fail(context_.url.host +
                    " resolved to no address on this machine or the local network; refusing "
                    "the unencrypted connection");
      }
    }
    if (endpoints.empty()) return Fail(context_.url.host + " has no address");
    endpoints_ = std::move(endpoints);
    // Tries the endpoints in order until one accepts. The lowest layer is the TCP socket beneath
    // the WebSocket and, if present, the TLS stream.
    asio::async_connect(beast::get_lowest_layer(*this->ws_), endpoints_,
                        [self = this->shared_from_this()](ErrorCode ec, const tcp::endpoint&) {
                          self->OnConnected(ec);
                        });
  }

  void OnConnected(ErrorCode ec) {
    if (this->done()) return;
    if (ec) return Fail("could not connect to " + Describe(context_.url) + ": " + ec.message());
    ErrorCode ignored;
    // Turns off Nagle's algorithm so that small messages are not held back. A failure is ignored
    // because the connection works without the option.
    beast::get_lowest_layer(*this->ws_).set_option(tcp::no_delay(true), ignored);
    if constexpr (kTls) {
      StartTls();
    } else {
      StartUpgrade();
    }
  }

  void StartTls() {
    SSL* handle = this->ws_->next_layer().native_handle();
    const std::string& host = context_.url.host;
    // Both branches tell OpenSSL which identity the certificate must carry. Peer verification
    // alone checks the chain of trust, so without this a valid certificate of a different host
    // would be accepted.
    bool ok;
    if (context_.url.HostIsIpLiteral()) {
      // Names only in SNI; an address is matched against the certificate's IP entries.
      ok = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), host.c_str()) == 1;
    } else {
      // A wildcard inside a label, such as "www*", does not match; one that stands for a whole
      // label still does. The next call names the host to the server so that it can choose its
      // certificate, and SSL_set1_host sets the name to check.
      SSL_set_hostflags(handle, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      ok = SSL_set_tlsext_host_name(handle, host.c_str()) == 1 &&
           SSL_set1_host(handle, host.c_str()) == 1;
    }
    if (!ok) return Fail("could not set up TLS for " + host);
    this->ws_->next_layer().set_verify_mode(ssl::verify_peer);
    this->ws_->next_layer().async_handshake(
        ssl::stream_base::client,
        [self = this->shared_from_this()](ErrorCode ec) { self->OnTls(ec); });
  }

  void OnTls(ErrorCode ec) {
    if (this->done()) return;
    if (ec) {
      if constexpr (kTls) {
        // Tells a refused certificate from other handshake failures, so the message can give the
        // exact reason, an expired certificate for example.
        long verify = SSL_get_verify_result(this->ws_->next_layer().native_handle());
        if (verify != X509_V_OK) {
          return Fail("the TLS certificate of " + Describe(context_.url) +
                      " was not accepted: " + X509_verify_cert_error_string(verify));
        }
      }
      return Fail("the TLS handshake with " + Describe(context_.url) + " failed: " + ec.message());
    }
    StartUpgrade();
  }

  void StartUpgrade() {
    // The decorator edits the upgrade request, so it must be set before async_handshake sends it.
    this->ws_->set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
      request.set(beast::http::field::user_agent, "Skarvel");
    }));
    // One frame per message, masked through a 64 KiB buffer: far fewer system calls for big
    // messages than the 4 KiB default.
    wscore::UseBinaryMessages(*this->ws_, context_.options.maxMessageBytes);
    this->ws_->write_buffer_bytes(64 * 1024);
    // `response_` is a member because the handshake fills it after this method has returned, and
    // OnUpgrade reads the HTTP status from it.
    this->ws_->async_handshake(
        response_, context_.url.HostHeader(), context_.url.target,
        [self = this->shared_from_this()](ErrorCode ec) { self->OnUpgrade(ec); });
  }

  void OnUpgrade(ErrorCode ec) {
    if (this->done()) return;
    if (ec == websocket::error::upgrade_declined) {
      return Fail(Describe(context_.url) + " refused the WebSocket upgrade of " +
                  context_.url.target + " with HTTP " + std::to_string(response_.result_int()));
    }
    if (ec) {
      return Fail("the WebSocket handshake with " + Describe(context_.url) +
                  " failed: " + ec.message());
    }
    this->MarkOpen();
    openTimer_.cancel();
    // Beast's own timeouts take over here. Its handshake timeout also governs the closing
    // handshake, hence closeTimeout; with no idle timeout a quiet connection stays up.
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = context_.options.closeTimeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    this->ws_->set_option(timeouts);
    // Queued before reading starts, so that no Message can precede it: Poll discards messages
    // while the owner's state is not Open.
    context_.shared.PushControl(EventKind::Opened, 0, "");
    this->StartRead();
    Kick();
  }

  SessionContext context_;
  std::unique_ptr<ssl::context>
      tls_;  // outlives this->ws_, which refers to it (see the destructor)
  asio::steady_timer openTimer_;
  asio::steady_timer closeTimer_;
  std::vector<tcp::endpoint> endpoints_;
  websocket::response_type response_;
};

WebSocketClient::Options Checked(WebSocketClient::Options options) {
  using std::chrono::milliseconds;
  wscore::CheckLimits(options);
  options.openTimeout = wscore::AtLeast(options.openTimeout, milliseconds(1));
  options.closeTimeout = wscore::AtLeast(options.closeTimeout, milliseconds(1));
  return options;
}

}  // namespace

// `state` and `userClosed` belong to the owner's side and need no lock, as the worker does not
// touch them. `state` follows the delivered events rather than the socket: it goes from Opening to
// Open only when Poll hands over the Opened event, even if the worker upgraded earlier.
struct WebSocketClient::Impl {
  enum class State { Idle, Opening, Open, Closing, Closed };

  // `shared` reads its limits from the member `options`, which must therefore stay declared before
  // it.
  explicit Impl(Options checked) : options(std::move(checked)), shared(wscore::LimitsOf(options)) {}

  template <class Work>
  void Post(Work work) {
    asio::post(ioc, std::move(work));
  }

  void RunWorker(const WebSocketUrl& url, bool localOnly) {
    Utils::NameThisThread("skarvel-ws");
    try {
      // The TLS context and the session are built on the worker, inside the try, so a set-up
      // failure reaches the owner as Error then Closed, like other failed attempts.
      std::unique_ptr<ssl::context> tls;
      if (url.secure) tls = MakeTlsContext(options.extraCaPem);
      SessionContext context{ioc, options, shared, lifeline, url, localOnly};
      if (url.secure) {
        session = std::make_shared<ClientSession<true>>(std::move(context), std::move(tls));
      } else {
        session = std::make_shared<ClientSession<false>>(std::move(context), nullptr);
      }
      session->Start();
    } catch (const std::exception& e) {
      shared.PushControl(EventKind::Error, 0,
                         std::string("could not set up the connection: ") + e.what());
      shared.PushControl(EventKind::Closed, kAbnormalClosure, "");
      return;
    }
    wscore::RunUntilStopped(
        ioc, [this](const char* what) { session->Fail(std::string("internal error: ") + what); });
  }

  const Options options;
  const std::uint64_t id = gNextSocketId.fetch_add(1);
  asio::io_context ioc{1};
  // Keeps the io_context from running out of work when no operation is pending, for instance after
  // the session has finished, so that later posts still meet a running loop.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::shared_ptr<Session> session;  // worker thread only; destroyed before ioc
  std::thread worker;
  std::shared_ptr<Lifeline> lifeline = std::make_shared<Lifeline>();
  Shared shared;
  State state = State::Idle;
  bool userClosed = false;
  bool* destroyedDuringPoll = nullptr;  // set while Poll() runs handlers
};

WebSocketClient::WebSocketClient() : WebSocketClient(Options{}) {}

WebSocketClient::WebSocketClient(Options options)
    : impl_(std::make_unique<Impl>(Checked(std::move(options)))) {}

WebSocketClient::~WebSocketClient() {
  // A listener may destroy the client from inside Poll; the flag lives outside Impl, so the
  // delivery loop can learn of it without touching the freed object.
  if (impl_->destroyedDuringPoll != nullptr) *impl_->destroyedDuringPoll = true;
  {
    std::lock_guard lock(impl_->lifeline->mutex);
    impl_->lifeline->alive = false;
  }
  if (impl_->worker.joinable()) {
    // The loop must be stopped and the thread joined before the session is released: until then
    // the worker may be inside one of its methods. The session in turn goes before the io_context
    // that its socket and timers use.
    impl_->work.reset();
    impl_->ioc.stop();
    impl_->worker.join();
  }
  impl_->session.reset();
}

void WebSocketClient::Open(std::string_view url) {
  Impl& impl = *impl_;
  if (impl.state != Impl::State::Idle) return;
  impl.state = Impl::State::Opening;
  std::string error;
  auto parsed = ParseWebSocketUrl(url, error);
  if (parsed) {
    if (auto refusal = CheckCleartextPolicy(*parsed, impl.options.allowInsecureRemote)) {
      error = std::move(*refusal);
      parsed.reset();
    }
  }
  // A malformed or refused address is reported like a failed connection: the events wait for the
  // next Poll, and no thread is started.
  if (!parsed) {
    impl.shared.PushControl(EventKind::Error, 0, std::move(error));
    impl.shared.PushControl(EventKind::Closed, kAbnormalClosure, "");
    return;
  }
  bool localOnly = !parsed->secure && !impl.options.allowInsecureRemote;
  impl.work.emplace(impl.ioc.get_executor());
  try {
    impl.worker = std::thread(
        [&impl, url = std::move(*parsed), localOnly] { impl.RunWorker(url, localOnly); });
  } catch (const std::system_error&) {
    impl.work.reset();
    impl.shared.PushControl(EventKind::Error, 0, "could not start the network thread");
    impl.shared.PushControl(EventKind::Closed, kAbnormalClosure, "");
  }
}

// True means that the message was queued, not that it was sent. Until Poll has delivered the
// Opened event, messages are refused.
bool WebSocketClient::Send(std::span<const std::uint8_t> bytes) {
  Impl& impl = *impl_;
  if (impl.state != Impl::State::Open) return false;
  bool overflow = false;
  bool kick = false;
  {
    Shared& shared = impl.shared;
    std::lock_guard lock(shared.mutex);
    const auto added = shared.sends.Add(bytes, shared.limits);
    overflow = added == wscore::Outbox::Added::Full;
    kick = added == wscore::Outbox::Added::QueuedKick;
    if (overflow) {
      // Pushed directly because the mutex is already held and PushControl would lock it again. The
      // text thus gives the queue's size at the moment of the overflow.
      shared.events.Push(Event{EventKind::Error,
                               0,
                               "the send queue is full (" + std::to_string(shared.sends.Pending()) +
                                   " messages, " + std::to_string(shared.sends.PendingBytes()) +
                                   " bytes): the peer is not reading; connection dropped",
                               {}});
    }
  }
  if (overflow) {
    gDrops.Drop(kSendQueueFull);
    // Changed at once, so later Sends are refused and messages still queued are not delivered. The
    // Error still is, since the owner did not call Close(), and Abort adds only the Closed event.
    impl.state = Impl::State::Closing;
    impl.Post([&impl] { impl.session->Abort(); });
    return false;
  }
  if (kick) impl.Post([&impl] { impl.session->Kick(); });
  return true;
}

void WebSocketClient::Close() {
  Impl& impl = *impl_;
  // Closing an unopened client ends it for good: Open does nothing in any state but Idle.
  if (impl.state == Impl::State::Idle) {
    impl.state = Impl::State::Closed;
    return;
  }
  if (impl.state == Impl::State::Closed || impl.userClosed) return;
  // From here on Poll suppresses errors, which the owner no longer needs, but still delivers
  // Closed.
  impl.userClosed = true;
  impl.state = Impl::State::Closing;
  if (impl.worker.joinable()) {
    impl.Post([&impl] {
      if (impl.session) impl.session->Close();
    });
  }
}

bool WebSocketClient::IsOpen() const { return impl_->state == Impl::State::Open; }

std::uint64_t WebSocketClient::Id() const { return impl_->id; }

std::size_t WebSocketClient::Poll(WebSocketListener& listener) {
  Impl& impl = *impl_;
  // A Poll called from within a handler delivers nothing, so the outer call keeps the events in
  // order.
  if (impl.destroyedDuringPoll != nullptr) return 0;
  std::deque<Event> batch;
  bool resume = false;
  {
    std::lock_guard lock(impl.shared.mutex);
    // The whole queue is taken in one step and delivered without the lock; handlers may call Send,
    // which locks the same mutex.
    impl.shared.events.TakeAll(batch);
    resume = impl.shared.readPaused;
    impl.shared.readPaused = false;
  }
  // The queue has just been emptied, so reading can go on while the batch is being delivered.
  if (resume) impl.Post([&impl] { impl.session->ResumeRead(); });

  return wscore::DeliverBatch(batch, impl.destroyedDuringPoll, [&](Event& event) {
    switch (event.kind) {
      case EventKind::Opened:
        // An Opened event that was queued before the owner called Close() is dropped, as the state
        // is then Closing.
        if (impl.state != Impl::State::Opening) return false;
        impl.state = Impl::State::Open;
        listener.OnWebSocketOpen(*this);
        break;
      case EventKind::Message:
        if (impl.state != Impl::State::Open) return false;
        listener.OnWebSocketMessage(*this, event.bytes);
        break;
      case EventKind::Error:
        // Set before the listener is called, so that inside the handler IsOpen() is already false
        // and Send() is refused.
        if (impl.state == Impl::State::Opening || impl.state == Impl::State::Open) {
          impl.state = Impl::State::Closing;
        }
        if (impl.userClosed) return false;
        listener.OnWebSocketError(*this, event.text);
        break;
      case EventKind::Closed:
        impl.state = Impl::State::Closed;
        listener.OnWebSocketClosed(*this, event.code, event.text);
        break;
    }
    return true;
  });
}

}  // namespace net
