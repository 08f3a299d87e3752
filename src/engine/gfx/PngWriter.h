#pragma once
// Writes RGBA8 images as PNG files. The image data is zlib "stored" (uncompressed) deflate, so
// no compression library is needed; files are large but every PNG reader accepts them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

class PngWriter {
 public:
  // Encodes width x height RGBA8 pixels (row-major, tightly packed). Empty on bad dimensions
  // or a pixel buffer that is too small.
  static std::vector<std::uint8_t> Encode(int width, int height,
                                          std::span<const std::uint8_t> rgba);
  // Encodes and writes to path (via a temporary file and rename). False on any failure.
  static bool Write(const std::string& path, int width, int height,
                    std::span<const std::uint8_t> rgba);

  static std::uint32_t Crc32(std::span<const std::uint8_t> bytes);
  static std::uint32_t Adler32(std::span<const std::uint8_t> bytes);
};

}  // namespace engine
