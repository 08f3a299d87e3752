/*
 * Checks the checksums against known values and the encoded file by its signature, first and last
 * chunk and width, then that bad sizes give an empty result.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gfx/PngWriter.h"

namespace engine {
namespace {

TEST(PngWriterTest, KnownChecksumsAndAWellFormedFile) {
  const std::uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(PngWriter::Crc32(text), 0xCBF43926u);
  const std::uint8_t wiki[] = {'W', 'i', 'k', 'i', 'p', 'e', 'd', 'i', 'a'};
  EXPECT_EQ(PngWriter::Adler32(wiki), 0x11E60398u);

  // 200 x 120 needs more than one stored block (each at most 65535 bytes).
  const int w = 200;
  const int h = 120;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4), 0x7F);
  const auto png = PngWriter::Encode(w, h, px);
  ASSERT_GT(png.size(), px.size());
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  EXPECT_EQ(std::memcmp(png.data() + 12, "IHDR", 4), 0);
  // The last byte of the big-endian width, enough for 200.
  EXPECT_EQ(png[16 + 3], w);
  EXPECT_EQ(std::memcmp(png.data() + png.size() - 8, "IEND", 4), 0);

  EXPECT_TRUE(PngWriter::Encode(0, 5, px).empty());
  // 121 rows need 96800 bytes, but the buffer has 96000.
  EXPECT_TRUE(PngWriter::Encode(w, h + 1, px).empty()) << "buffer too small";
}

}  // namespace
}  // namespace engine
