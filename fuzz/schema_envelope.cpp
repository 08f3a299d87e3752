// Fuzzes the decode path of a received datagram: Segments -> UDPPacket -> Packet -> message
// table, each layer through the verifier, then every field of what verified is read. The input is
// taken both as one datagram and as one reassembled envelope, so the fuzzer reaches the inner
// layers without having to build the outer ones.

#include <cstddef>
#include <cstdint>
#include <span>

#include "schema/AlignedBytes.h"
#include "schema/Buffers.h"
#include "schema/UDPPackets_generated.h"

namespace {

using namespace UDPPackets;
using skarvel::schema::AlignedBytes;
using Span = std::span<const std::uint8_t>;

// Sinks every value read so the reads are not optimised away.
volatile std::uint64_t g_sink = 0;

// Callers pass bytes, bools and wider integers alike, which all convert to 64 bits here. The
// running sum may wrap, which is well defined for an unsigned type.
void Use(std::uint64_t v) { g_sink = g_sink + v; }
// The real is only compared, never converted: casting a NaN, a negative or a huge double to an
// unsigned integer would itself be undefined behaviour and be reported as a finding. NaN is the
// one value unequal to itself, so it adds 1 and everything else adds 2.
void UseReal(double v) { g_sink = g_sink + static_cast<std::uint64_t>(v != v ? 1 : 2); }
// An absent string field reads as null and adds nothing. An empty one adds its size of 0 without
// its first character being fetched. "P" adds 1 + 80 = 81.
void Use(const flatbuffers::String* s) {
  if (s != nullptr) Use(std::uint64_t{s->size()} + (s->size() ? std::uint8_t(s->c_str()[0]) : 0));
}
template <typename T>
void UseScalars(const flatbuffers::Vector<T>* v) {
  // A vector left out of a table still verifies, and its accessor then returns null.
  if (v == nullptr) return;
  for (const auto x : *v) Use(static_cast<std::uint64_t>(x));
}

// Name is the only field here that can be null, and the string overload of Use takes care of that.
void Read(const Player* p) {
  Use(p->Number());
  Use(p->Color());
  Use(p->Imposter());
  Use(p->Name());
}

void ReadPlayers(const flatbuffers::Vector<flatbuffers::Offset<Player>>* players) {
  if (players == nullptr) return;
  for (const auto* p : *players) Read(p);
}

// Every table that may travel on the endpoint, in either direction, verified and read.
void ReadPayload(GameUDPEndpoints endpoint, Span payload) {
  AlignedBytes scratch;
  // The endpoint comes from the input as well and need not match the payload, so the bytes are
  // verified as the table that the chosen case expects and skipped if they do not fit.
  switch (endpoint) {
    case GameUDPEndpoints::InputState:
      if (const auto* m = scratch.Verify<InputState>(payload)) {
        Use(m->StartPredictionID());
        if (m->Inputs() != nullptr) {
          // Coordinates can hold any bit pattern: infinity plus minus infinity gives NaN, which
          // UseReal accepts.
          for (const auto* in : *m->Inputs()) UseReal(static_cast<double>(in->X() + in->Y()));
        }
      }
      break;
    case GameUDPEndpoints::WorldState:
      if (const auto* m = scratch.Verify<WorldState>(payload); m && m->PlayerStates()) {
        for (const auto* p : *m->PlayerStates()) {
          Use(p->PlayerIndex());
          UseReal(p->X() + p->Y());
          Use(p->PredictionID());
        }
      }
      break;
    case GameUDPEndpoints::ChatMessage:
      if (const auto* m = scratch.Verify<ChatMessage>(payload)) {
        Use(m->PlayerNumber());
        Use(m->Message());
        Use(m->Time());
      }
      break;
    case GameUDPEndpoints::VotingResult:
      if (const auto* m = scratch.Verify<VotingResult>(payload)) {
        UseScalars(m->Votes());
        Use(m->Imposter());
      }
      break;
    case GameUDPEndpoints::Ack:
      if (const auto* m = scratch.Verify<Acknowledgment>(payload)) {
        Use(m->AckBits() + m->LastSequence());
      }
      break;
    case GameUDPEndpoints::JoinMatch:
      if (const auto* m = scratch.Verify<JoinMatch>(payload)) {
        Use(m->RoomID());
        Use(m->BuildVersion());
      }
      // Request and answer share this endpoint, so the same bytes are tried as both. This is not
      // an else branch: a payload that verifies as both tables is read twice, each time only
      // through the pointer just verified.
      if (const auto* m = scratch.Verify<JoinMatchAck>(payload)) {
        Use(m->Success());
        Use(m->Message());
        Use(m->PlayerIndex());
        Use(m->RoomID());
        // The settings and the game state are optional nested tables, so an answer that verifies
        // may lack either.
        if (const auto* s = m->GameSettings()) {
          Use(s->NumImposters() + s->MaxPlayers() + s->MinPlayers() + s->MovementSpeed());
        }
        if (const auto* g = m->CurrentGameState()) ReadPlayers(g->Players());
      }
      break;
    case GameUDPEndpoints::PlayerJoin:
      if (const auto* m = scratch.Verify<PlayerJoin>(payload)) ReadPlayers(m->Players());
      break;
    case GameUDPEndpoints::GameStart:
      if (const auto* m = scratch.Verify<GameStart>(payload)) {
        UseScalars(m->Imposters());
        UseScalars(m->Tasks());
        Use(static_cast<std::uint64_t>(m->TotalTasks()));
      }
      break;
    case GameUDPEndpoints::GameEnd:
      if (const auto* m = scratch.Verify<GameEnd>(payload)) {
        Use(m->Winner() + m->Reason());
        UseScalars(m->Imposters());
      }
      break;
    case GameUDPEndpoints::KillPlayerAck:
      if (const auto* m = scratch.Verify<KillPlayerAck>(payload)) {
        Use(m->Initiator() + m->PlayerNumber());
        UseReal(static_cast<double>(m->X() + m->Y()));
      }
      break;
    case GameUDPEndpoints::EnterVent:
      if (const auto* m = scratch.Verify<EnterVentAck>(payload)) {
        Use(m->Initiator() + m->VentIndex());
      }
      break;
    case GameUDPEndpoints::ReportBody:
      if (const auto* m = scratch.Verify<ReportBodyInfo>(payload)) {
        Use(m->PlayerNumber() + m->KilledPlayer() + m->TimeToVote());
      }
      break;
    case GameUDPEndpoints::TaskCompleteStatus:
      if (const auto* m = scratch.Verify<TaskCompleteStatus>(payload)) {
        Use(static_cast<std::uint64_t>(m->TasksDone() + m->CompletedTaskID()));
      }
      break;
    case GameUDPEndpoints::ReleaseCamera:
      if (const auto* m = scratch.Verify<ReleaseCameraAck>(payload)) {
        Use(static_cast<std::uint64_t>(m->Success() + m->NumPlayersUsingCamera()));
      }
      break;
    case GameUDPEndpoints::SabotageTaskStartAck:
      if (const auto* m = scratch.Verify<SabotageTaskStartAck>(payload)) Use(m->Success());
      break;
    case GameUDPEndpoints::SabotageTaskEndAck:
      if (const auto* m = scratch.Verify<SabotageTaskEndAck>(payload)) {
        Use(static_cast<std::uint64_t>(m->TaskId()));
      }
      break;
    // Endpoint numbers that the enum does not name land here too, since the verifier checks layout
    // and not enum values.
    default:
      // The remaining tables hold one or two scalar bytes; the verifier covers them alike.
      if (const auto* m = scratch.Verify<PlayerCustomizeResponse>(payload)) {
        Use(m->Initiator() + m->PlayerNumber() + m->ColorIndex());
      }
      break;
  }
}

// Has its own scratch, separate from the one in ReadPayload, because the packets are still being
// walked while each payload is verified.
void ReadEnvelope(Span bytes) {
  AlignedBytes scratch;
  const auto* envelope = scratch.Verify<UDPPacket>(bytes);
  if (envelope == nullptr || envelope->Packets() == nullptr) return;
  Use(envelope->Reliable());
  for (const auto* packet : *envelope->Packets()) {
    Use(packet->SequenceID());
    Use(packet->UserID());
    // To the envelope's verifier the payload is just a vector of bytes, so its contents are
    // unchecked until ReadPayload verifies them as a table of their own.
    ReadPayload(packet->Endpoint(), skarvel::schema::Bytes(packet->Payload()));
  }
}

// Nothing is reassembled: the piece's data is read as a whole envelope whatever its numbering
// says, so a piece claiming to be number 2 of 5 goes straight on to ReadEnvelope.
void ReadDatagram(Span bytes) {
  AlignedBytes scratch;
  const auto* piece = scratch.Verify<Segments>(bytes);
  if (piece == nullptr) return;
  Use(piece->SequenceID() + piece->SegmentNumber() + piece->TotalSegments());
  Use(piece->LastSegment() + piece->Reliable());
  ReadEnvelope(skarvel::schema::Bytes(piece->Data()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Span bytes(data, size);
  // The two reads are independent and keep nothing between inputs except the sink, so a crashing
  // input reproduces on its own.
  ReadDatagram(bytes);
  ReadEnvelope(bytes);
  return 0;
}
