// Little-endian reader over untrusted bytes. Reading past the end never touches memory outside
// the span: it yields zeros and sets Failed(), so a decoder checks once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace netcode {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> in) : in_(in) {}

  std::uint8_t U8() { return static_cast<std::uint8_t>(Uint(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Uint(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Uint(4)); }
  std::uint64_t U64() { return Uint(8); }
  // Copies out.size() bytes, or zeroes `out` and fails when fewer remain.
  void Bytes(std::span<std::uint8_t> out) {
    if (!Take(out.size())) {
      std::memset(out.data(), 0, out.size());
      return;
    }
    std::memcpy(out.data(), in_.data() + pos_ - out.size(), out.size());
  }
  std::span<const std::uint8_t> View(std::size_t size) {
    if (!Take(size)) return {};
    return in_.subspan(pos_ - size, size);
  }
  bool Failed() const { return failed_; }
  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return in_.size() - pos_; }

 private:
  bool Take(std::size_t size) {
    if (failed_ || size > in_.size() - pos_) {
      failed_ = true;
      return false;
    }
    pos_ += size;
    return true;
  }
  std::uint64_t Uint(int bytes) {
    if (!Take(static_cast<std::size_t>(bytes))) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t{in_[pos_ - bytes + i]} << (8 * i);
    return v;
  }

  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace netcode
