#pragma once

#include <flatbuffers/flatbuffers.h>

#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "channel/Reassembler.h"
#include "channel/ReliableWindow.h"
#include "channel/Segmenter.h"
#include "engine/Log.h"
#include "net/ChannelLinks.h"
#include "netcode/Client.h"
#include "schema/AlignedBytes.h"
#include "util/MainThreadQueue.h"

namespace netcode {
class Transport;
}

namespace net {

// Where the channel leaves the tick thread: the two main-thread work queues.
class MainThreadPoster {
 public:
  virtual ~MainThreadPoster() = default;
  virtual bool PostFixedUpdate(Utils::MainThreadQueue::Action action) = 0;
  virtual bool PostEndOfFrame(Utils::MainThreadQueue::Action action) = 0;
};

// What the channel counted since it was made (Reset keeps the figures).
struct ChannelStats {
  std::uint64_t datagramsReceived = 0;
  std::uint64_t malformedSegments = 0;    // datagrams that failed the verifier
  std::uint64_t droppedPieces = 0;        // pieces with bad numbering or size
  std::uint64_t malformedEnvelopes = 0;   // joined envelopes that failed the verifier
  std::uint64_t malformedPayloads = 0;    // bodies failing their table, or unhandled endpoints
  std::uint64_t staleReliable = 0;        // older than what their slot holds: not acknowledged
  std::uint64_t farAheadReliable = 0;     // more than 32 past the one awaited: not acknowledged
  std::uint64_t reliableDelivered = 0;    // handed over to the main thread
  std::uint64_t unreliableDelivered = 0;  // handed over to the main thread
  std::uint64_t givenUp = 0;
  std::uint64_t acksSent = 0;
  std::uint64_t acksReceived = 0;  // acknowledgements that marked a held message
  std::uint64_t resends = 0;       // resend passes that sent an envelope
  std::uint64_t queueRefused = 0;  // hand-overs refused by a full main-thread queue
  std::uint64_t datagramsSent = 0;
};

// The game's reliable and segmenting message channel over one netcode.io client.
//
// Reliable messages get consecutive 16-bit sequences and are kept in a 32-slot window until
// acknowledged; each reliable send wraps the new message with every unacknowledged one (newest
// first) in one envelope, whose bytes are kept so that a resend of that sequence repeats them
// exactly. Every 0.2 s while connected the newest unacknowledged envelope is sent again. Envelopes
// are cut into pieces of at most 900 bytes (numbered from 1); received pieces (numbered from 0)
// are joined, verified and handled: reliable messages acknowledged once per distinct sequence per
// envelope and delivered in sequence order (across the 16-bit wrap, by the rules of
// ReliableWindow), unreliable ones handed on as they come, Ack honoured.
//
// Threads: one lock serialises the channel's state and the netcode.io client between the tick
// thread (Tick, which runs the client's callbacks) and the main thread (Send, Connect,
// Disconnect). The tick thread waits on the socket with the tick period as the timeout, so a
// datagram is taken in as it arrives, and ticks at least every kTickSeconds (the netcode.io
// clock, keep-alives and the resend cadence follow the clock, not the number of ticks). Nothing
// received runs game code on the tick thread: every hand-over is an action posted to a main-thread
// queue, which then calls `links`.
class MessageChannel {
 public:
  using Endpoint = UDPPackets::GameUDPEndpoints;

  static constexpr double kTickSeconds = 0.016;
  static constexpr double kReplayDelay = 0.1;
  static constexpr double kReplayRate = 0.2;
  // Times every reliable envelope is sent back to back.
  static inline int MaxBursts = 1;
  // Received unreliable messages go to the end-of-frame queue when true, else the physics step's.
  static inline bool ExecuteInLateUpdate = false;

  struct Options {
    // False: no thread; the owner calls Tick (tests drive the clock by hand).
    bool ownThread = true;
    // Longest wait of the tick thread between two ticks when nothing arrives.
    double tickSeconds = kTickSeconds;
  };

  MessageChannel(netcode::Transport& transport, ChannelLinks& links, MainThreadPoster& poster,
                 Options options);
  MessageChannel(netcode::Transport& transport, ChannelLinks& links, MainThreadPoster& poster)
      : MessageChannel(transport, links, poster, Options{}) {}
  ~MessageChannel();
  MessageChannel(const MessageChannel&) = delete;
  MessageChannel& operator=(const MessageChannel&) = delete;

  // Main thread. Disconnects first when the client is not disconnected, connects with the token
  // at `serverTime` seconds and starts the tick thread unless it runs.
  void ConnectToServer(std::span<const std::uint8_t> connectToken, std::uint64_t serverTime);
  // Main thread. Nothing when not connected; else stops the tick thread, disconnects the client
  // and resets.
  void DisconnectFromServer();
  // Fresh windows, reassembly and counters (the ack bits keep their value).
  void Reset();
  // The resend timer: the first pass `startDelay` seconds of the netcode.io clock from now, then
  // one every `repeatRate` seconds; passes run inside Tick and send only while connected. The
  // channel starts it on becoming connected and stops it on an error state.
  void StartReplay(double startDelay = kReplayDelay, double repeatRate = kReplayRate);
  void StopReplay();

  // Main thread (or the tick thread, for acknowledgements). `buffer` is the finished message
  // table, empty for a message without a body. While not connected nothing leaves: unreliable
  // messages are lost, reliable ones wait in the window for the next reliable envelope.
  void Send(Endpoint endpoint, std::span<const std::uint8_t> buffer, bool reliable = false);

  // The account ID written into every outgoing message (empty: left off).
  void SetUserId(std::string userId);

  // One tick: advance the netcode.io clock by `elapsedSeconds`, tick the client (its callbacks run
  // here), then run a resend pass when one is due.
  void Tick(double elapsedSeconds);

  // One received datagram payload, as the client's callback hands it (exposed for fuzzing).
  void ReceiveDatagram(std::span<const std::uint8_t> payload);

  bool Connected() const;
  netcode::ClientState State() const;
  double ServerTime() const;
  ChannelStats Stats() const;
  std::uint32_t AckBits() const;
  std::uint16_t NextReliableSequence() const;
  // See ReliableWindow::InFlight.
  std::uint16_t InFlight() const;
  std::size_t PendingEnvelopes(bool reliable) const;

 private:
  void RunLoop();
  void StopThread();
  void ResetLocked();
  void OnState(netcode::ClientState state);
  void OnDatagram(std::span<const std::uint8_t> payload);
  void HandleEnvelope(std::span<const std::uint8_t> bytes);
  // Verifies and posts one received message; true when it was handed over.
  bool HandOn(Endpoint endpoint, std::span<const std::uint8_t> payload, std::uint16_t sequence,
              bool endOfFrame);
  void SendLocked(Endpoint endpoint, std::span<const std::uint8_t> buffer, bool reliable);
  // Adds one Packet to envelopeBuilder_.
  flatbuffers::Offset<UDPPackets::Packet> BuildPacket(Endpoint endpoint,
                                                      std::span<const std::uint8_t> buffer,
                                                      std::uint16_t sequence);
  void SendAsSegments(std::span<const std::uint8_t> data, std::uint16_t sequence, bool reliable);
  void ReplayPass();
  void Drop(std::uint64_t& counter, const char* what);

  // Shared with the queued hand-overs: the links they call (cleared when the channel goes, so an
  // action still waiting in a main-thread queue then does nothing) and a bounded pool of message
  // buffers, taken on the tick thread and given back by the action on the main thread, so steady
  // traffic allocates nothing per message.
  struct HandOver {
    explicit HandOver(ChannelLinks* l) : links(l) {}
    std::vector<std::uint8_t> Take(std::span<const std::uint8_t> bytes);
    void Give(std::vector<std::uint8_t>&& buffer);

    static constexpr std::size_t kMaxPooled = 256;
    std::atomic<ChannelLinks*> links;
    std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> free;  // guarded by mutex
  };
  std::shared_ptr<HandOver> handOver_;
  MainThreadPoster& poster_;
  const Options options_;

  mutable std::mutex mutex_;  // guards everything below and the client
  netcode::Client client_;
  double serverTime_ = 0.0;
  bool connected_ = false;
  bool replaying_ = false;
  double nextReplay_ = 0.0;
  double replayRate_ = kReplayRate;
  std::uint16_t sequence_ = 0;  // unreliable counter
  std::string userId_;
  channel::ReliableWindow window_;
  channel::Segmenter segmenter_{1};
  channel::Reassembler reassembler_{0};
  skarvel::schema::AlignedBytes aligned_;         // datagrams
  skarvel::schema::AlignedBytes payloadAligned_;  // acknowledgement bodies
  flatbuffers::FlatBufferBuilder envelopeBuilder_{2048};
  flatbuffers::FlatBufferBuilder ackBuilder_{64};
  std::vector<flatbuffers::Offset<UDPPackets::Packet>> packets_;
  std::bitset<65536> seen_;  // sequences met in the envelope being handled
  std::vector<std::uint16_t> seenList_;
  ChannelStats stats_;
  engine::LogLimiter dropLog_{5.0};

  // The tick thread. It ticks when a datagram is pending on the transport's wait handle and
  // otherwise every kTickSeconds; StopThread wakes it through wakeFd_.
  netcode::Transport& transport_;
  int wakeFd_ = -1;
  std::thread thread_;
  bool running_ = false;  // guarded by mutex_
};

}  // namespace net
