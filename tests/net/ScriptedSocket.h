/*
 * Replaces the network under the router connection with events a test queues by hand. The factory
 * makes a record for each socket it creates and shares it with that socket; the test queues events
 * on the record, and the socket delivers them to its listener when the manager polls it. What the
 * manager does in return, such as sending or closing, is written back to the same record. Nothing
 * happens between polls, so the test decides the order of events.
 */
#pragma once

// A router socket whose events the test scripts, and a factory that keeps a record of every
// socket it made. Records outlive the sockets (the manager owns and destroys those).

#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/Time.h"
#include "net/RouterSocket.h"
#include "net/RouterSocketFactory.h"
#include "net/RouterSocketListener.h"

namespace net::testing {

// Opened, Error and Shut are empty tag types, so the variant can tell events without data from a
// message with bytes.
struct SocketRecord {
  struct Opened {};
  struct Error {};
  struct Shut {};
  using Message = std::vector<std::uint8_t>;
  using Event = std::variant<Opened, Error, Shut, Message>;

  std::string address;
  double createdAt = 0;  // game time of the attempt
  bool openCalled = false;
  bool open = false;
  int closeCalls = 0;
  bool destroyed = false;
  std::vector<std::vector<std::uint8_t>> sent;
  std::deque<Event> pending;

  void QueueOpen() { pending.emplace_back(Opened{}); }
  void QueueError() { pending.emplace_back(Error{}); }
  void QueueClosed() { pending.emplace_back(Shut{}); }
  void QueueMessage(std::vector<std::uint8_t> bytes) { pending.emplace_back(std::move(bytes)); }
  // Counts only closes made through the socket's Close(); a scripted error or shutdown clears open
  // but leaves this false.
  bool Closed() const { return closeCalls > 0; }
};

class ScriptedSocket final : public RouterSocket {
 public:
  explicit ScriptedSocket(std::shared_ptr<SocketRecord> record) : m_Record(std::move(record)) {}
  ~ScriptedSocket() override { m_Record->destroyed = true; }

  void Open() override { m_Record->openCalled = true; }
  void Send(std::span<const std::uint8_t> bytes) override {
    // Bytes sent while the socket is not open are dropped without a trace, so a packet sent too
    // early shows up as missing from sent.
    if (m_Record->open) m_Record->sent.emplace_back(bytes.begin(), bytes.end());
  }
  void Close() override {
    ++m_Record->closeCalls;
    m_Record->open = false;
  }
  bool IsOpen() const override { return m_Record->open; }
  void Poll(RouterSocketListener& listener) override {
    // Delivers everything in one poll, including events that a callback adds to the queue. Each
    // event is taken off the queue before its callback runs, so it cannot be delivered twice.
    while (!m_Record->pending.empty()) {
      SocketRecord::Event event = std::move(m_Record->pending.front());
      m_Record->pending.pop_front();
      if (std::holds_alternative<SocketRecord::Opened>(event)) {
        // Set before the callback, because Send() records nothing while open is false and the
        // listener may send straight from its open handler.
        m_Record->open = true;
        listener.OnWebSocketOpen(*this);
      } else if (std::holds_alternative<SocketRecord::Error>(event)) {
        m_Record->open = false;
        listener.OnWebSocketError(*this, "scripted error");
      } else if (std::holds_alternative<SocketRecord::Shut>(event)) {
        m_Record->open = false;
        listener.OnWebSocketClosed(*this, 1000, "scripted close");
      } else {
        listener.OnWebSocketMessage(*this, std::get<SocketRecord::Message>(event));
      }
    }
  }

 private:
  std::shared_ptr<SocketRecord> m_Record;
};

class ScriptedFactory final : public RouterSocketFactory {
 public:
  std::unique_ptr<RouterSocket> Create(const std::string& address) override {
    auto record = std::make_shared<SocketRecord>();
    record->address = address;
    record->createdAt = engine::Time::timeAsDouble();
    records.push_back(record);
    return std::make_unique<ScriptedSocket>(record);
  }

  // Needs at least one created socket. The reference stays valid when more are made, since the
  // vector holds shared pointers and growing it does not move the records.
  SocketRecord& Last() { return *records.back(); }

  std::vector<std::shared_ptr<SocketRecord>> records;
};

}  // namespace net::testing
