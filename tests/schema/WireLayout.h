#pragma once
// Reads the vtable of a buffer's root table straight from the bytes, without the generated code,
// so tests can check which slots a writer filled.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace skarvel::testing {

struct RootLayout {
  std::size_t table = 0;     // byte position of the root table
  std::size_t vtable = 0;    // byte position of its vtable
  int slots = 0;             // slots the vtable describes
  std::vector<int> present;  // slots with a field on the wire, ascending
};

inline std::uint32_t LoadU32(std::span<const std::uint8_t> b, std::size_t at) {
  if (at + 4 > b.size()) throw std::out_of_range("u32 outside the buffer");
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

inline std::uint16_t LoadU16(std::span<const std::uint8_t> b, std::size_t at) {
  if (at + 2 > b.size()) throw std::out_of_range("u16 outside the buffer");
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

inline RootLayout ReadRootLayout(std::span<const std::uint8_t> bytes) {
  RootLayout layout;
  layout.table = LoadU32(bytes, 0);
  const auto back = static_cast<std::int32_t>(LoadU32(bytes, layout.table));
  layout.vtable = static_cast<std::size_t>(static_cast<std::int64_t>(layout.table) - back);
  const std::uint16_t vtableSize = LoadU16(bytes, layout.vtable);
  layout.slots = (vtableSize - 4) / 2;
  for (int slot = 0; slot < layout.slots; ++slot) {
    if (LoadU16(bytes, layout.vtable + 4 + 2 * static_cast<std::size_t>(slot)) != 0) {
      layout.present.push_back(slot);
    }
  }
  return layout;
}

}  // namespace skarvel::testing
