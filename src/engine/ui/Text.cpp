#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/ShapeBatch.h"
#include "engine/gfx/ShapePainter.h"

namespace engine {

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
  layoutValid_ = false;
  unwrappedWidth_ = -1;
  DropTextures();
}

void Text::SetFontSize(int px) {
  px = std::clamp(px, 1, 512);
  if (px == fontSize_) return;
  fontSize_ = px;
  if (!customFont_) font_ = Font::Default(px);
  layoutValid_ = false;
  unwrappedWidth_ = -1;
  DropTextures();
}

void Text::SetFont(std::shared_ptr<Font> font) {
  customFont_ = font != nullptr;
  font_ = font ? std::move(font) : Font::Default(fontSize_);
  layoutValid_ = false;
  unwrappedWidth_ = -1;
  DropTextures();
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
  if (width <= 0) width = lastWidth_;
  return static_cast<float>(LayoutFor(static_cast<int>(width)).height);
}

void Text::Draw(UiDrawContext& ctx, const RectF& rect, Color tint) {
  // Laid out at the unscaled width and drawn scaled, so a scale tween does not lay the text out
  // (and make its glyph textures) again every frame.
  const float k = ctx.scale > 1e-3f && std::isfinite(ctx.scale) ? ctx.scale : 1.0f;
  lastWidth_ = rect.w / k;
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
