/*
 * Breaks coloured runs into lines of positioned segments. Layout first decodes all runs into one
 * flat glyph list and picks a font for each glyph, then walks that list word by word and hands
 * ranges to LineBuilder, which fills the last line of the result. A final pass trims trailing
 * spaces and computes the overall size. The segments hold plain pointers to the fonts, so the font
 * and its fallbacks must outlive the result.
 */
#include "engine/text/TextLayout.h"

namespace engine {

namespace {

// One code point with what draws it.
struct Glyph {
  // Index into the runs; `begin` and `end` are byte offsets into that run's text.
  std::size_t run;
  std::size_t begin;
  std::size_t end;
  const Font* font;
  char32_t cp;
};

// The constructor opens the first line, so there is always a current one, and even empty text
// yields one line with its height.
class LineBuilder {
 public:
  LineBuilder(const std::vector<TextRun>& runs, TextLayoutResult& out) : runs_(runs), out_(out) {
    out_.lines.emplace_back();
  }

  // Appends glyphs [from, to) to the current line, merging with the previous segment when the
  // font and colour match. Returns the new line width.
  void Add(const std::vector<Glyph>& g, std::size_t from, std::size_t to) {
    TextLine& line = out_.lines.back();
    for (std::size_t i = from; i < to; ++i) {
      const TextRun& run = runs_[g[i].run];
      if (line.segments.empty() || line.segments.back().font != g[i].font ||
          !(line.segments.back().color == run.color)) {
        line.segments.push_back({{}, run.color, g[i].font, 0, 0});
      }
      line.segments.back().text.append(run.text, g[i].begin, g[i].end - g[i].begin);
    }
    Measure();
  }

  int Width() const { return out_.lines.back().width; }
  bool Empty() const { return out_.lines.back().segments.empty(); }
  void Break() { out_.lines.emplace_back(); }

 private:
  // Measures whole segments afresh after each addition, because the width of a string need not be
  // the sum of its characters' widths.
  void Measure() {
    TextLine& line = out_.lines.back();
    int x = 0;
    for (auto& s : line.segments) {
      s.x = x;
      s.width = s.font->MeasureSingle(s.text);
      x += s.width;
    }
    line.width = x;
  }

  const std::vector<TextRun>& runs_;
  TextLayoutResult& out_;
};

// Neighbouring glyphs of the same font are measured as one string, even across runs.
int MeasureGlyphs(const std::vector<TextRun>& runs, const std::vector<Glyph>& g, std::size_t from,
                  std::size_t to) {
  int w = 0;
  std::size_t i = from;
  while (i < to) {
    std::size_t j = i;
    std::string piece;
    while (j < to && g[j].font == g[i].font) {
      piece.append(runs[g[j].run].text, g[j].begin, g[j].end - g[j].begin);
      ++j;
    }
    w += g[i].font->MeasureSingle(piece);
    i = j;
  }
  return w;
}

}  // namespace

TextLayoutResult TextLayout::Layout(const std::vector<TextRun>& runs, const Font& font,
                                    int maxWidth) {
  TextLayoutResult out;
  out.lineHeight = font.LineHeight();

  std::vector<Glyph> glyphs;
  std::size_t budget = kMaxBytes;
  for (std::size_t r = 0; r < runs.size() && budget > 0; ++r) {
    const std::string& t = runs[r].text;
    std::size_t i = 0;
    while (i < t.size() && budget > 0) {
      const std::size_t begin = i;
      const char32_t cp = DecodeUtf8(t, i);
      // The budget is shared by all runs. A code point that crosses the limit is kept whole: with
      // 1 byte left, a 3-byte character is still added and the budget becomes 0 instead of
      // wrapping around.
      budget = i - begin > budget ? 0 : budget - (i - begin);
      glyphs.push_back({r, begin, i, &font.FontFor(cp), cp});
    }
  }

  LineBuilder lines(runs, out);
  std::size_t i = 0;
  while (i < glyphs.size()) {
    const char32_t cp = glyphs[i].cp;
    if (cp == '\n') {
      lines.Break();
      ++i;
      continue;
    }
    if (cp == ' ') {
      // A space that would start a wrapped line is dropped.
      if (!lines.Empty() || maxWidth <= 0) lines.Add(glyphs, i, i + 1);
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < glyphs.size() && glyphs[end].cp != ' ' && glyphs[end].cp != '\n') ++end;
    if (maxWidth > 0) {
      const int word = MeasureGlyphs(runs, glyphs, i, end);
      // At maxWidth 100, a line of 70 and a word of 40 make 110, so the word moves down. The space
      // before it is already on the old line and is trimmed at the end. A word too long for any
      // line also starts on a fresh one.
      if (!lines.Empty() && lines.Width() + word > maxWidth) {
        lines.Break();
      }
      if (word > maxWidth) {
        // Longer than a whole line: break between characters.
        while (i < end) {
          // The longest prefix that fits (widths grow with length: binary search), at least one
          // character so that every line makes progress.
          std::size_t lo = i + 1;
          std::size_t hi = end;
          while (lo < hi) {
            // Rounds up, so that `lo = mid` always advances: with lo 1 and hi 2, mid is 2.
            // Rounding down would give 1 and loop forever.
            const std::size_t mid = lo + (hi - lo + 1) / 2;
            if (lines.Width() + MeasureGlyphs(runs, glyphs, i, mid) <= maxWidth) {
              lo = mid;
            } else {
              hi = mid - 1;
            }
          }
          const std::size_t fit = lo;
          lines.Add(glyphs, i, fit);
          i = fit;
          // No break after the last piece, so the next word can continue on its line.
          if (i < end) lines.Break();
        }
        continue;
      }
    }
    lines.Add(glyphs, i, end);
    i = end;
  }

  for (auto& line : out.lines) {
    // Trailing spaces of a wrapped line take no room.
    while (!line.segments.empty() && maxWidth > 0) {
      auto& last = line.segments.back();
      while (!last.text.empty() && last.text.back() == ' ') last.text.pop_back();
      // A segment made only of spaces is removed, and the loop goes on with the one before it.
      if (!last.text.empty()) {
        last.width = last.font->MeasureSingle(last.text);
        line.width = last.x + last.width;
        break;
      }
      line.segments.pop_back();
      line.width = line.segments.empty() ? 0 : line.segments.back().x + line.segments.back().width;
    }
    out.width = std::max(out.width, line.width);
  }
  // Every line has the height of the main font, whichever fallbacks it uses.
  out.height = static_cast<int>(out.lines.size()) * out.lineHeight;
  return out;
}

}  // namespace engine
