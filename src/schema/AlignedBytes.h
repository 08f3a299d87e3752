#pragma once
// Reusable storage that puts a received buffer on a kBufferAlignment boundary before its tables
// are read in place (see Buffers.h): for a buffer that may start anywhere, such as a datagram
// inside a receive buffer. One instance per reading thread; not thread-safe.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "schema/Buffers.h"

namespace skarvel::schema {

class AlignedBytes {
 public:
  // Returns bytes itself when it already starts on a kBufferAlignment boundary, else a copy held
  // here, valid until the next call. Allocates only when a copy outgrows every earlier one.
  std::span<const std::uint8_t> Align(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || IsAligned(bytes)) {
      return bytes;
    }
    const std::size_t words = (bytes.size() + sizeof(Word) - 1) / sizeof(Word);
    if (storage_.size() < words) {
      storage_.resize(words);
    }
    auto* data = reinterpret_cast<std::uint8_t*>(storage_.data());
    std::memcpy(data, bytes.data(), bytes.size());
    return {data, bytes.size()};
  }

  // Verify<T> of bytes, copied first when misaligned. The result points into bytes or into this
  // storage and lives as long as the one it points into (here: until the next call).
  template <typename T>
  const T* Verify(std::span<const std::uint8_t> bytes, const VerifyLimits& limits = {}) {
    if (bytes.size() > limits.max_size) {
      return nullptr;
    }
    return schema::Verify<T>(Align(bytes), limits);
  }

 private:
  using Word = std::uint64_t;
  static_assert(alignof(Word) >= kBufferAlignment);
  std::vector<Word> storage_;
};

}  // namespace skarvel::schema
