// Little-endian writer over a caller's buffer. The caller sizes the buffer for what it writes;
// overruns are our own bugs and are caught by the bound checks in debug builds.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace netcode {

class ByteWriter {
 public:
  explicit ByteWriter(std::span<std::uint8_t> out) : out_(out) {}

  void U8(std::uint8_t v) {
    assert(pos_ + 1 <= out_.size());
    out_[pos_++] = v;
  }
  void U16(std::uint16_t v) { Uint(v, 2); }
  void U32(std::uint32_t v) { Uint(v, 4); }
  void U64(std::uint64_t v) { Uint(v, 8); }
  void Bytes(std::span<const std::uint8_t> bytes) {
    assert(pos_ + bytes.size() <= out_.size());
    if (!bytes.empty()) std::memcpy(out_.data() + pos_, bytes.data(), bytes.size());
    pos_ += bytes.size();
  }
  // Zeroes up to `size` bytes from the start of the buffer.
  void PadTo(std::size_t size) {
    assert(size <= out_.size() && pos_ <= size);
    std::memset(out_.data() + pos_, 0, size - pos_);
    pos_ = size;
  }
  std::size_t Position() const { return pos_; }

 private:
  void Uint(std::uint64_t v, int bytes) {
    assert(pos_ + static_cast<std::size_t>(bytes) <= out_.size());
    for (int i = 0; i < bytes; ++i) out_[pos_++] = static_cast<std::uint8_t>(v >> (8 * i));
  }

  std::span<std::uint8_t> out_;
  std::size_t pos_ = 0;
};

}  // namespace netcode
