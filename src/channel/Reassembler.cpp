/*
 * Collects pieces into a per-kind entry found by sequence number and, once the last missing one
 * arrives, copies them in index order into one shared buffer. A piece first passes the numbering
 * and size checks, then joins, restarts or opens an entry. Completing an entry frees its slot at
 * once, while the joined bytes stay behind in `joined_` until a later completion overwrites them.
 */
#include "channel/Reassembler.h"

#include <algorithm>
#include <cstring>

#include "schema/Buffers.h"
#include "schema/UDPPackets_generated.h"

namespace channel {

void Reassembler::Start(Entry& entry, std::uint16_t sequence, std::uint8_t total, int kind) {
  entry.inUse = true;
  entry.sequence = sequence;
  entry.total = total;
  entry.have = 0;
  entry.present.reset();
  entry.started = ++started_[kind];
  // The vector only grows, so a reused entry may hold more buffers than `total`, with old bytes in
  // them; `present` and `total` decide what counts.
  if (entry.pieces.size() < total) {
    entry.pieces.resize(total);
  }
}

void Reassembler::Release(Entry& entry) {
  entry.inUse = false;
  entry.have = 0;
  entry.present.reset();
}

Reassembler::Result Reassembler::Add(const UDPPackets::Segments& piece) {
  const int kind = piece.Reliable() ? 1 : 0;
  const std::uint16_t sequence = piece.SequenceID();
  const std::uint8_t total = piece.TotalSegments();
  const auto data = skarvel::schema::Bytes(piece.Data());
  auto& entries = entries_[kind];

  Entry* entry = nullptr;
  for (auto& candidate : entries) {
    if (candidate.inUse && candidate.sequence == sequence) {
      entry = &candidate;
      break;
    }
  }

  // Signed arithmetic lets a number below `firstNumber_` come out negative and be rejected: with
  // first number 1, piece 0 gives -1.
  const int index = static_cast<int>(piece.SegmentNumber()) - firstNumber_;
  if (total == 0 || total > limits_.maxPieces || index < 0 || index >= total ||
      data.size() > kMaxPieceSize) {
    if (entry != nullptr) {
      Release(*entry);
    }
    return Result::Dropped;
  }

  if (entry != nullptr && entry->total != total) {
    ++restarted_;
    Release(*entry);
    Start(*entry, sequence, total, kind);
  } else if (entry != nullptr && entry->present[index]) {
    const auto& held = entry->pieces[index];
    if (std::equal(held.begin(), held.end(), data.begin(), data.end())) {
      return Result::Incomplete;
    }
    ++restarted_;
    Release(*entry);
    Start(*entry, sequence, total, kind);
  } else if (entry == nullptr) {
    // Drop what this start overtakes, then take a free entry (or a new one).
    const std::uint64_t next = started_[kind] + 1;
    for (auto& candidate : entries) {
      // With `maxNewer` 64, the entry started as number 1 is released when number 65 starts, since
      // 65 - 1 = 64.
      if (candidate.inUse && next - candidate.started >= limits_.maxNewer) {
        Release(candidate);
        ++evicted_;
      }
    }
    for (auto& candidate : entries) {
      if (!candidate.inUse) {
        entry = &candidate;
        break;
      }
    }
    if (entry == nullptr) {
      entry = &entries.emplace_back();
    }
    Start(*entry, sequence, total, kind);
  }

  entry->pieces[index].assign(data.begin(), data.end());
  entry->present.set(index);
  ++entry->have;
  if (entry->have < entry->total) {
    return Result::Incomplete;
  }

  std::size_t size = 0;
  for (int i = 0; i < entry->total; ++i) {
    size += entry->pieces[i].size();
  }
  // Rounds up to whole 8-byte words, so 901 bytes need 113; the buffer never shrinks, hence the
  // separate `joinedSize_`.
  joined_.resize(std::max(joined_.size(), (size + 7) / 8));
  auto* out = reinterpret_cast<std::uint8_t*>(joined_.data());
  std::size_t at = 0;
  for (int i = 0; i < entry->total; ++i) {
    const auto& part = entry->pieces[i];
    if (!part.empty()) {
      std::memcpy(out + at, part.data(), part.size());
    }
    at += part.size();
  }
  joinedSize_ = size;
  Release(*entry);
  return Result::Complete;
}

// The start counters and statistics keep running, and bytes already joined stay readable.
void Reassembler::Clear() {
  for (auto& entries : entries_) {
    for (auto& entry : entries) {
      Release(entry);
    }
  }
}

std::size_t Reassembler::Pending(bool reliable) const {
  const auto& entries = entries_[reliable ? 1 : 0];
  return static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.inUse; }));
}

}  // namespace channel
