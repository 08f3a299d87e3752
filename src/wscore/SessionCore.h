#pragma once
// The worker-side skeleton of one WebSocket connection, shared by the client's socket and the
// server's connections: the read loop with its bounded hand-over to Poll(), the one-at-a-time
// writer fed by an Outbox, and the closing handshake. Each end derives from it, owns the stream
// set-up (connect or accept, TLS) and says, through a few hooks, what an outcome means to it.
//
// Include after the Asio and Beast warning set-up of the including file; everything here runs
// on the connection's worker thread, except the Outbox and the Inbox, which the owner guards with
// the mutex it passes in.
#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/DropLog.h"
#include "wscore/Queues.h"

namespace wscore {

using ErrorCode = boost::system::error_code;

// Sets what both ends want of a stream once it is open: binary messages, each sent as one frame,
// and incoming ones bounded by `maxMessageBytes`.
template <class Stream>
void UseBinaryMessages(Stream& ws, std::size_t maxMessageBytes) {
  ws.read_message_max(maxMessageBytes);
  ws.binary(true);
  ws.auto_fragment(false);
}

// A worker's loop: runs `ioc` until it is stopped or runs out of work. A handler that throws is
// reported to `onError` (with what()) and the loop goes on, so one fault cannot end the I/O of
// every connection.
template <class OnError>
void RunUntilStopped(boost::asio::io_context& ioc, OnError onError) {
  for (;;) {
    try {
      ioc.run();
      return;
    } catch (const std::exception& e) {
      onError(e.what());
    }
  }
}

// `Derived` (which derives from std::enable_shared_from_this<Derived>) supplies:
//   bool QueueMessage(std::span<const std::uint8_t> bytes);  // copy out, then queue under the
//                                                            // lock; false: stop reading
//   void OnTooBig();                    // an incoming message was over maxMessageBytes
//   void OnPeerClosed(std::uint16_t code, std::string reason);  // the peer's close frame
//   void OnLost(ErrorCode ec);          // the connection broke while reading
//   void OnSendFailed(ErrorCode ec);
//   void OnClosingDone(ErrorCode ec);   // our closing handshake ended (ec: it failed)
// and marks the connection with MarkOpen() once the upgrade is done and MarkDone() when it ends.
template <class Derived, class Stream>
class SessionCore {
 public:
  // The owner queued messages: write the next one unless a write is under way.
  void Kick() {
    bool have = false;
    {
      std::lock_guard lock(mutex_);
      have = outbox_.TakeNext(CanWrite(), current_);
    }
    if (!CanWrite()) return;
    if (!have) {
      if (closeRequested_) StartClose();
      return;
    }
    writing_ = true;
    ws_->async_write(
        boost::asio::buffer(current_),
        [self = Self().shared_from_this()](ErrorCode ec, std::size_t) { self->OnWritten(ec); });
  }

  // Poll() made room in the Inbox after a pause.
  void ResumeRead() { StartRead(); }

 protected:
  SessionCore(std::mutex& mutex, Outbox& outbox, const Limits& limits, Utils::LockedDropLog& drops)
      : mutex_(mutex), outbox_(outbox), limits_(limits), drops_(drops) {}

  void MarkOpen() { open_ = true; }
  // Later completions see done(); the owner also drops the TCP connection (DropTcp()).
  void MarkDone() { done_ = true; }
  bool done() const { return done_; }
  bool open() const { return open_; }
  bool writing() const { return writing_; }
  bool closing() const { return closing_; }
  bool closeRequested() const { return closeRequested_; }
  void RequestClose(std::uint16_t code) {
    closeRequested_ = true;
    closeCode_ = code;
  }
  std::uint16_t closeCode() const { return closeCode_; }
  const Limits& limits() const { return limits_; }

  void DropTcp() {
    ErrorCode ignored;
    boost::beast::get_lowest_layer(*ws_).close(ignored);
  }

  void StartRead() {
    if (done_ || !open_ || reading_ || closing_) return;
    reading_ = true;
    ws_->async_read(buffer_, [self = Self().shared_from_this()](ErrorCode ec, std::size_t) {
      self->OnRead(ec);
    });
  }

  std::optional<Stream> ws_;

 private:
  Derived& Self() { return static_cast<Derived&>(*this); }
  bool CanWrite() const { return !done_ && open_ && !writing_ && !closing_; }

  void OnRead(ErrorCode ec) {
    namespace websocket = boost::beast::websocket;
    reading_ = false;
    if (done_) return;
    if (ec == websocket::error::message_too_big) return Self().OnTooBig();
    // A close frame from the peer ends the connection cleanly even when the TCP teardown that
    // follows it fails (the peer may drop the socket first).
    const auto& reason = ws_->reason();
    if (ec == websocket::error::closed || (ec && reason.code != websocket::close_code::none)) {
      const auto code = static_cast<std::uint16_t>(reason.code);
      return Self().OnPeerClosed(code == 0 ? kNoStatusReceived : code,
                                 std::string(reason.reason.c_str()));
    }
    if (ec) {
      if (closing_) return;  // the closing handshake reports the outcome
      return Self().OnLost(ec);
    }
    bool keepReading = true;
    if (!ws_->got_binary()) {
      drops_.Drop("a text message (binary only)");
    } else {
      const auto data = buffer_.cdata();
      const auto* begin = static_cast<const std::uint8_t*>(data.data());
      keepReading = Self().QueueMessage(std::span<const std::uint8_t>(begin, data.size()));
    }
    buffer_.clear();
    if (keepReading) StartRead();
  }

  void OnWritten(ErrorCode ec) {
    writing_ = false;
    if (done_) return;
    {
      std::lock_guard lock(mutex_);
      outbox_.Written(current_.size());
    }
    current_.clear();
    if (ec) return Self().OnSendFailed(ec);
    Kick();
  }

  void StartClose() {
    if (closing_ || done_) return;
    closing_ = true;
    ws_->async_close(boost::beast::websocket::close_reason(closeCode_),
                     [self = Self().shared_from_this()](ErrorCode ec) {
                       if (self->done()) return;
                       self->OnClosingDone(ec);
                     });
  }

  std::mutex& mutex_;
  Outbox& outbox_;
  const Limits& limits_;
  Utils::LockedDropLog& drops_;
  boost::beast::flat_buffer buffer_;
  std::vector<std::uint8_t> current_;  // the message being written
  std::uint16_t closeCode_ = kNormalClosure;
  bool open_ = false;
  bool reading_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool closeRequested_ = false;
  bool done_ = false;
};

}  // namespace wscore
