/*
 * Builds a PNG in memory and writes it out. Encode lays the pixels out as scanlines, wraps them in
 * a zlib stream of uncompressed blocks and frames the result with Chunk. Write treats an empty
 * result from Encode as failure and puts the file in place only once it is complete.
 */
#include "engine/gfx/PngWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

namespace engine {

namespace {

// Built once, on the first call. Each entry is its index pushed through eight steps of the
// bit-reversed CRC-32 polynomial; entry 128 is the polynomial itself.
const std::array<std::uint32_t, 256>& CrcTable() {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// Most significant byte first, as PNG and the zlib checksum require: 258 becomes 00 00 01 02.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The length counts the body alone, while the CRC covers type and body, so start is taken after
// the length is written.
void Chunk(std::vector<std::uint8_t>& out, const char type[4], std::span<const std::uint8_t> body) {
  Put32(out, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, PngWriter::Crc32({out.data() + start, out.size() - start}));
}

}  // namespace

std::uint32_t PngWriter::Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = CrcTable()[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t PngWriter::Adler32(std::span<const std::uint8_t> bytes) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t x : bytes) {
    // Reducing at every step keeps both sums below 65521, so they cannot overflow 32 bits.
    a = (a + x) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

std::vector<std::uint8_t> PngWriter::Encode(int width, int height,
                                            std::span<const std::uint8_t> rgba) {
  // At this limit the scanlines take about 1.07 GB, so the IDAT length still fits its 32-bit
  // field.
  constexpr int kMaxSide = 1 << 14;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return {};
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  if (rgba.size() < row * static_cast<std::size_t>(height)) return {};

  // Filtered scanlines: filter byte 0 (none) then the row.
  std::vector<std::uint8_t> raw;
  raw.reserve((row + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto* p = rgba.data() + row * static_cast<std::size_t>(y);
    raw.insert(raw.end(), p, p + row);
  }

  // zlib stream of stored deflate blocks (at most 65535 bytes each).
  std::vector<std::uint8_t> z{0x78, 0x01};
  constexpr std::size_t kBlock = 65535;
  for (std::size_t off = 0; off < raw.size() || off == 0; off += kBlock) {
    const std::size_t n = std::min(kBlock, raw.size() - off);
    const bool last = off + n >= raw.size();
    // Block header: last-block flag, then the length and its complement, low byte first. A 100 x
    // 200 image has 80200 raw bytes, split into 65535 and 14665; the second length is written 49
    // 39 B6 C6.
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(off),
             raw.begin() + static_cast<std::ptrdiff_t>(off + n));
    if (last) break;
  }
  Put32(z, Adler32(raw));

  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  Put32(ihdr, static_cast<std::uint32_t>(width));
  Put32(ihdr, static_cast<std::uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filter, no interlace
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

bool PngWriter::Write(const std::string& path, int width, int height,
                      std::span<const std::uint8_t> rgba) {
  const auto bytes = Encode(width, height, rgba);
  if (bytes.empty()) return false;
  const std::string tmp = path + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
  const bool closed = std::fclose(f) == 0;
  if (!wrote || !closed || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace engine
