/*
 * Parses markup, lays the runs out and compares the results with one another, not with fixed pixel
 * sizes, because the font found differs between machines. The fixture opens the font and skips its
 * tests when there is none. The FontLocator test works on plain path strings and needs no
 * installed font.
 */
#include <gtest/gtest.h>

#include "engine/text/FontLocator.h"
#include "engine/text/TextLayout.h"

namespace engine {
namespace {

class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = Font::Default(20);
    if (!font_) GTEST_SKIP() << "no system font found through fontconfig";
  }
  // A maxWidth of 0 turns wrapping off, so lines end only at newlines in the text.
  TextLayoutResult Lay(const std::string& markup, int maxWidth) const {
    return TextLayout::Layout(RichText::Parse(markup, {}), *font_, maxWidth);
  }
  std::shared_ptr<Font> font_;
};

TEST_F(TextLayoutTest, LongerTextIsWiderAndWrappingAddsLines) {
  const auto shortText = Lay("Vote", 0);
  const auto longText = Lay("Vote for the player", 0);
  EXPECT_GT(shortText.width, 0);
  EXPECT_GT(longText.width, shortText.width);
  EXPECT_EQ(longText.height, shortText.height);

  const auto wrapped = Lay("Vote for the player", shortText.width * 2);
  EXPECT_GT(wrapped.height, longText.height);
  EXPECT_LE(wrapped.width, shortText.width * 2);
  EXPECT_EQ(wrapped.lines.size() * static_cast<std::size_t>(wrapped.lineHeight),
            static_cast<std::size_t>(wrapped.height));
}

TEST_F(TextLayoutTest, HardBreaksAndOverlongWordsStayInsideTheWidth) {
  EXPECT_EQ(Lay("one\ntwo\nthree", 0).lines.size(), 3u);
  // The limit is the width of three letters, so twelve of them without a space need at least four
  // lines. A word too long for a line must be split and not allowed to stick out.
  const int narrow = Lay("MMM", 0).width;
  const auto broken = Lay("MMMMMMMMMMMM", narrow);
  EXPECT_GE(broken.lines.size(), 4u);
  for (const auto& line : broken.lines) EXPECT_LE(line.width, narrow);
}

TEST_F(TextLayoutTest, ColourTagsTakeNoRoomAndKeepTheirColours) {
  const auto plain = Lay("Red alert", 0);
  const auto tagged = Lay("<color=#FF0000>Red</color> alert", 0);
  // A colour change splits the text into segments, so a difference of up to two pixels is
  // tolerated.
  EXPECT_NEAR(tagged.width, plain.width, 2);
  ASSERT_EQ(tagged.lines.size(), 1u);
  // Guards the indexing below.
  ASSERT_GE(tagged.lines[0].segments.size(), 2u);
  EXPECT_EQ(tagged.lines[0].segments[0].color, (Rgba8{255, 0, 0, 255}));
}

TEST_F(TextLayoutTest, MissingGlyphsComeFromFallbacksWhenPresent) {
  const auto files = FontLocator::SystemFontFiles();
  const std::string cjk = FontLocator::FindCjk(files);
  auto fallback = Font::Open(cjk, 20);
  if (!fallback) GTEST_SKIP() << "no CJK font installed";
  auto font = Font::Open(font_->Path(), 20);
  font->AddFallback(fallback);
  // Adding the same fallback again must leave the list at one entry.
  font->AddFallback(fallback);
  EXPECT_EQ(font->Fallbacks().size(), 1u);
  // Compares addresses: the character must be served by the fallback object itself, while a letter
  // the main font has stays with the main font.
  EXPECT_EQ(&font->FontFor(U'世'), fallback.get());
  EXPECT_EQ(&font->FontFor(U'a'), font.get());
}

TEST(FontLocatorTest, LooksUpFallbacksByPathAsTheMatchStateDoes) {
  const std::vector<std::string> paths = {
      "/a/DroidSansFallback.ttf", "/b/DroidSansFallbackFull.ttf", "/c/NotoNaskhArabic-Regular.ttf",
      "/d/NotoNaskhArabic-Regular-2.ttf"};
  EXPECT_EQ(FontLocator::FindCjk(paths), "/b/DroidSansFallbackFull.ttf");       // last Droid
  EXPECT_EQ(FontLocator::FindArabic(paths), "/c/NotoNaskhArabic-Regular.ttf");  // first Noto
  auto withNoto = paths;
  // Added last, yet chosen because a Noto CJK font goes before the Droid ones, not because of its
  // position.
  withNoto.push_back("/e/NotoSansCJK-Regular.ttc");
  EXPECT_EQ(FontLocator::FindCjk(withNoto), "/e/NotoSansCJK-Regular.ttc");
  EXPECT_EQ(FontLocator::FindArabic({}), "");
}

}  // namespace
}  // namespace engine
