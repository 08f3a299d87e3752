#pragma once
// Checked reading and aligned writing of FlatBuffers buffers (no file identifier, no size prefix).
//
// Every byte from the network is untrusted: readers reach a root table only through Verify, which
// runs the FlatBuffers verifier over the whole buffer (nested tables, strings and vectors
// included) and yields nullptr for anything malformed. Callers drop what fails and keep the
// connection.
//
// Alignment: the generated accessors work on the buffer in place. The verifier checks that every
// field is aligned relative to the start of its buffer; where the buffer itself starts is up to
// whoever holds it. Vectors and offsets are read through 4-byte objects, so a buffer must start on
// a 4-byte boundary (kMinimumAlignment), which every buffer nested in a verified one does. 8-byte
// scalars (double, ulong) are loaded unaligned if need be (FlatBuffers reads scalars that way on
// purpose), which x86-64 and 64-bit ARM allow. A buffer that may start anywhere (a datagram
// inside a receive buffer) goes through AlignedBytes. Our writers use CreateAlignedBytes so nested
// buffers start on an 8-byte boundary (kBufferAlignment), which also suits targets that fault on
// misaligned 8-byte loads.

#include <flatbuffers/flatbuffers.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace skarvel::schema {

// Largest scalar alignment in our tables (double, ulong).
inline constexpr std::size_t kBufferAlignment = 8;

// Alignment a buffer's start needs to be read at all: that of its offsets and vector lengths.
inline constexpr std::size_t kMinimumAlignment = sizeof(flatbuffers::uoffset_t);

// Bounds for one verification. The defaults fit every message with a wide margin: tables nest at
// most three deep (JoinMatchAck > OnlineGameState > Player), the largest reassembled envelope is
// 255 pieces of 900 bytes, and a reliable window of 32 messages or a full roster stays far below
// max_tables.
struct VerifyLimits {
  std::uint32_t max_depth = 16;
  // Caps the work a hostile buffer can cause by pointing many offsets at the same table.
  std::uint32_t max_tables = 4096;
  // Buffers above this size are refused before the verifier looks at them.
  std::size_t max_size = std::size_t{1} << 20;
};

// True when bytes starts on an alignment boundary.
inline bool IsAligned(std::span<const std::uint8_t> bytes,
                      std::size_t alignment = kBufferAlignment) {
  return reinterpret_cast<std::uintptr_t>(bytes.data()) % alignment == 0;
}

// Verifies bytes as a finished buffer rooted at T and returns the root, or nullptr when the buffer
// is shorter than a root offset, larger than limits.max_size, off a kMinimumAlignment boundary,
// or malformed. The result points into bytes. Cost: one pass over the reachable parts of the
// buffer, no allocation.
template <typename T>
const T* Verify(std::span<const std::uint8_t> bytes, const VerifyLimits& limits = {}) {
  if (bytes.data() == nullptr || bytes.size() < sizeof(flatbuffers::uoffset_t) ||
      bytes.size() > limits.max_size || bytes.size() >= FLATBUFFERS_MAX_BUFFER_SIZE ||
      !IsAligned(bytes, kMinimumAlignment)) {
    return nullptr;
  }
  flatbuffers::Verifier::Options options;
  options.max_depth = limits.max_depth;
  options.max_tables = limits.max_tables;
  options.check_alignment = true;
  options.check_nested_flatbuffers = true;
  flatbuffers::Verifier verifier(bytes.data(), bytes.size(), options);
  if (!verifier.VerifyBuffer<T>(nullptr)) {
    return nullptr;
  }
  return flatbuffers::GetRoot<T>(bytes.data());
}

// The bytes of a [ubyte] field; empty for an absent vector.
inline std::span<const std::uint8_t> Bytes(const flatbuffers::Vector<std::uint8_t>* vector) {
  if (vector == nullptr) {
    return {};
  }
  return {vector->data(), vector->size()};
}

// The finished buffer of a builder; valid until the builder is changed or cleared.
inline std::span<const std::uint8_t> Bytes(const flatbuffers::FlatBufferBuilder& builder) {
  return {builder.GetBufferPointer(), builder.GetSize()};
}

// Writes bytes as a [ubyte] vector whose first byte sits on a kBufferAlignment boundary of the
// finished buffer, so a buffer nested in it can be read in place. Returns a null offset for empty
// bytes: callers leave the field out.
inline flatbuffers::Offset<flatbuffers::Vector<std::uint8_t>> CreateAlignedBytes(
    flatbuffers::FlatBufferBuilder& builder, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) {
    return 0;
  }
  builder.ForceVectorAlignment(bytes.size(), sizeof(std::uint8_t), kBufferAlignment);
  return builder.CreateVector(bytes.data(), bytes.size());
}

}  // namespace skarvel::schema
