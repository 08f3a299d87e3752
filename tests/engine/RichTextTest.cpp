/*
 * Checks that markup is parsed into runs of text with one colour each, and that escaped text comes
 * out of the parser unchanged. Parse takes the markup and a base colour for whatever no tag
 * covers. The first test compares runs one by one; the second joins them, since there only the
 * text and its colour matter.
 */
#include <gtest/gtest.h>

#include "engine/text/RichText.h"

namespace engine {
namespace {

constexpr Rgba8 kWhite{255, 255, 255, 255};
constexpr Rgba8 kRed{255, 0, 0, 255};

// Ignores where runs are split, so a test using it does not depend on how Escape breaks up the
// text.
std::string Joined(const std::vector<TextRun>& runs) {
  std::string s;
  for (const auto& r : runs) s += r.text;
  return s;
}

TEST(RichTextTest, ColourTagsSplitRuns) {
  struct Case {
    const char* markup;
    std::vector<TextRun> want;
  };
  // Closing a tag returns to the enclosing colour, so nesting works like a stack. Alpha 80 in hex
  // is 128, and the short form #f00 means #FF0000.
  const Case cases[] = {
      {"plain", {{"plain", kWhite}}},
      {"a<color=#FF0000>b</color>c", {{"a", kWhite}, {"b", kRed}, {"c", kWhite}}},
      {"<color=#00FF0080>x</color>", {{"x", {0, 255, 0, 128}}}},
      {"<color=red>r<color=#0000FF>b</color>r</color>",
       {{"r", kRed}, {"b", {0, 0, 255, 255}}, {"r", kRed}}},
      {"<COLOR=#f00>up</COLOR>", {{"up", kRed}}},
      {"<color=#FF0000>unclosed", {{"unclosed", kRed}}},
      // Not tags of ours: shown as written.
      {"1 < 2 and <b>bold</b>", {{"1 < 2 and <b>bold</b>", kWhite}}},
      {"<color=#GG0000>bad</color>", {{"<color=#GG0000>bad</color>", kWhite}}},
      {"stray </color> close", {{"stray </color> close", kWhite}}},
      {"dangling <color=#FF0000", {{"dangling <color=#FF0000", kWhite}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup);
    const auto runs = RichText::Parse(c.markup, kWhite);
    // Stops here on a mismatch, since the loop indexes `want` by the size of `runs`.
    ASSERT_EQ(runs.size(), c.want.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, c.want[i].text);
      EXPECT_EQ(runs[i].color, c.want[i].color);
    }
  }
}

TEST(RichTextTest, EscapedTextFromOthersIsShownLiterally) {
  const char* hostile[] = {
      "<color=#FF0000>fake system notice</color>",
      "</noparse><color=#FF0000>break out</color>",
      "</NOPARSE><color=red>x",
      "<noparse></noparse></noparse>",
      "ends with <",
      "",
      "héllo 世界 <3",
  };
  for (const char* text : hostile) {
    SCOPED_TRACE(text);
    const auto runs =
        RichText::Parse("<color=#00FF00>name:</color> " + RichText::Escape(text), kWhite);
    // Run 0 is the green "name:", which is why the colour check starts at run 1.
    EXPECT_EQ(Joined(runs), std::string("name: ") + text);
    // Everything after the trusted prefix keeps the base colour.
    for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i].color, kWhite);
  }
}

}  // namespace
}  // namespace engine
