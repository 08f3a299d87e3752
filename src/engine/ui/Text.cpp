#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/ShapeBatch.h"
#include "engine/gfx/ShapePainter.h"

namespace engine {

namespace {

float& Scale() {
  static float scale = 1;
  return scale;
}

// Bumped on every change of the scale; labels compare it with the one they were sized under.
std::uint32_t& ScaleSerial() {
  static std::uint32_t serial = 1;
  return serial;
}

}  // namespace

void Text::SetTextScale(float scale) {
  scale = std::isfinite(scale) ? std::clamp(scale, 0.5f, 3.0f) : 1.0f;
  if (scale == Scale()) return;
  Scale() = scale;
  ++ScaleSerial();
}

float Text::TextScale() { return Scale(); }

int Text::ScaledSize() const {
  return std::clamp(static_cast<int>(std::lround(static_cast<float>(fontSize_) * Scale())), 1, 512);
}

void Text::Invalidate() {
  layoutValid_ = false;
  unwrappedWidth_ = -1;
  fitW_ = fitH_ = -1;
  DropTextures();
}

void Text::UseSize(int px) {
  if (px == drawnSize_) return;
  drawnSize_ = px;
  if (!customFont_) font_ = Font::Default(px);
  layoutValid_ = false;
  unwrappedWidth_ = -1;
  DropTextures();
}

void Text::SyncScale(const RectF* rect) {
  const bool rescaled = scaleSerial_ != ScaleSerial();
  if (rescaled || drawnSize_ <= 0) {
    scaleSerial_ = ScaleSerial();
    fitW_ = fitH_ = -1;
    UseSize(ScaledSize());
  }
  if (rect == nullptr || (fitW_ == rect->w && fitH_ == rect->h)) return;
  fitW_ = rect->w;
  fitH_ = rect->h;
  // Largest size from the scaled one down to the label's own that fits the rectangle; the
  // label's own size is kept even when it does not fit (as it was designed).
  const int own = fontSize_;
  const int width = static_cast<int>(std::floor(rect->w + 0.01f));
  int px = ScaledSize();
  // A larger size may not wrap into more lines than the label's own size does (a word broken
  // over two lines reads worse than a smaller one on one).
  std::size_t ownLines = 0;
  if (px > own) {
    UseSize(own);
    ownLines = LayoutFor(width).lines.size();
  }
  UseSize(px);
  while (px > own) {
    const TextLayoutResult& l = LayoutFor(width);
    const bool fits = static_cast<float>(l.width) <= rect->w + 0.5f &&
                      static_cast<float>(l.height) <= rect->h + 0.5f && l.lines.size() <= ownLines;
    if (fits) break;
    px = std::max(own, px - std::max(1, px / 12));
    UseSize(px);
  }
}

Text::Text() : font_(Font::Default(fontSize_)) {}

Text::Text(const Text& o)
    : Graphic(o),
      alignment(o.alignment),
      supportRichText(o.supportRichText),
      wrap(o.wrap),
      text_(o.text_),
      fontSize_(o.fontSize_),
      font_(o.font_),
      customFont_(o.customFont_) {}

Text::~Text() { DropTextures(); }

void Text::DropTextures() {
  if (texturesOn_ && Renderer::Alive(texturesOnId_)) {
    for (const auto& p : pieces_) texturesOn_->DestroyTexture(p.texture);
  }
  pieces_.clear();
  texturesOn_ = nullptr;
}

void Text::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Invalidate();
}

void Text::SetFontSize(int px) {
  px = std::clamp(px, 1, 512);
  if (px == fontSize_) return;
  fontSize_ = px;
  drawnSize_ = 0;  // chosen again under the scale at the next layout
  if (!customFont_) font_ = Font::Default(px);
  Invalidate();
}

void Text::SetFont(std::shared_ptr<Font> font) {
  customFont_ = font != nullptr;
  drawnSize_ = 0;
  font_ = font ? std::move(font) : Font::Default(fontSize_);
  Invalidate();
}

const TextLayoutResult& Text::LayoutFor(int width) {
  if (!wrap) width = 0;
  if (layoutValid_ && layoutWidth_ == width && layoutRich_ == supportRichText) return layout_;
  layoutValid_ = true;
  layoutRich_ = supportRichText;
  layoutWidth_ = width;
  DropTextures();
  if (!font_) {
    layout_ = {};
    return layout_;
  }
  const Rgba8 white{255, 255, 255, 255};
  std::vector<TextRun> runs =
      supportRichText ? RichText::Parse(text_, white) : std::vector<TextRun>{{text_, white}};
  layout_ = TextLayout::Layout(runs, *font_, width);
  return layout_;
}

float Text::preferredWidth() {
  SyncScale(nullptr);
  if (unwrappedWidth_ < 0 || unwrappedRich_ != supportRichText) {
    unwrappedRich_ = supportRichText;
    if (!wrap || layoutWidth_ == 0) {
      unwrappedWidth_ = LayoutFor(0).width;
    } else {
      // Measured apart from the cached layout, which stays the one drawn.
      const Rgba8 white{255, 255, 255, 255};
      const auto runs =
          supportRichText ? RichText::Parse(text_, white) : std::vector<TextRun>{{text_, white}};
      unwrappedWidth_ = font_ ? TextLayout::Layout(runs, *font_, 0).width : 0;
    }
  }
  return static_cast<float>(unwrappedWidth_);
}

float Text::preferredHeight(float width) {
  SyncScale(nullptr);
  if (width <= 0) width = lastWidth_;
  return static_cast<float>(LayoutFor(static_cast<int>(width)).height);
}

void Text::Draw(UiDrawContext& ctx, const RectF& rect, Color tint) {
  // Laid out at the unscaled width and drawn scaled, so a scale tween does not lay the text out
  // (and make its glyph textures) again every frame.
  const float k = ctx.scale > 1e-3f && std::isfinite(ctx.scale) ? ctx.scale : 1.0f;
  lastWidth_ = rect.w / k;
  const RectF unscaled{rect.x, rect.y, rect.w / k, rect.h / k};
  SyncScale(&unscaled);
  const auto& layout = LayoutFor(static_cast<int>(std::floor(rect.w / k + 0.01f)));
  const Color c{color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a};
  if (layout.lines.empty() || layout.height == 0) return;

  if (texturesOn_ != &ctx.renderer || texturesOnId_ != ctx.renderer.id() || pieces_.empty()) {
    // Glyphs are drawn white (tag colours kept) and tinted at draw time, so a colour tween
    // does not rebuild textures.
    DropTextures();
    texturesOn_ = &ctx.renderer;
    texturesOnId_ = ctx.renderer.id();
    std::vector<std::uint8_t> rgba;
    int y = 0;
    for (const auto& line : layout.lines) {
      for (const auto& seg : line.segments) {
        int h = 0;
        const int w = seg.font->RenderSingle(seg.text, seg.color, rgba, h);
        if (w <= 0) continue;
        const TextureId t = ctx.renderer.CreateTexture(w, h, rgba);
        if (t != 0) pieces_.push_back({t, seg.x, y, w, h});
      }
      y += layout.lineHeight;
    }
    texturesColor_ = c;
  }
  ctx.batch.Flush(ctx.renderer);

  const int col = static_cast<int>(alignment) % 3;
  const int row = static_cast<int>(alignment) / 3;
  const float lh = static_cast<float>(layout.lineHeight) * k;
  const float height = static_cast<float>(layout.height) * k;
  const float top = row == 0   ? rect.y
                    : row == 1 ? rect.y + (rect.h - height) / 2
                               : rect.y + rect.h - height;
  // Each piece belongs to a line; align that line horizontally.
  const Rgba8 tintColor = ToRgba8(c, ctx.alpha);
  for (const auto& p : pieces_) {
    const auto lineIndex = static_cast<std::size_t>(p.y / std::max(layout.lineHeight, 1));
    const float lineW = lineIndex < layout.lines.size()
                            ? static_cast<float>(layout.lines[lineIndex].width) * k
                            : 0.0f;
    const float left = col == 0   ? rect.x
                       : col == 1 ? rect.x + (rect.w - lineW) / 2
                                  : rect.x + rect.w - lineW;
    const float x = left + static_cast<float>(p.x) * k;
    const float y = top + static_cast<float>(lineIndex) * lh;
    const RectF dst =
        k == 1.0f
            ? RectF{std::round(x), std::round(y), static_cast<float>(p.w), static_cast<float>(p.h)}
            : RectF{x, y, static_cast<float>(p.w) * k, static_cast<float>(p.h) * k};
    ctx.renderer.DrawTexture(p.texture, dst, tintColor);
  }
}

}  // namespace engine
